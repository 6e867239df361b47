#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quorvel::test {

/// Compares what a microphone test played with what came out of the capture path by the shape of
/// their loudness over time, which survives resampling, encoding and a start-up delay.
///
///     const double match = bestDelayedCorrelation(envelope(fed, 48'000), envelope(captured, 24'000), 25);
///     EXPECT_GT(match, 0.95);

/// RMS of each whole 20 ms window of mono `samples` at `rate`; a trailing partial window is dropped.
inline std::vector<double> envelope(const std::vector<float>& samples, int rate) {
    const std::size_t window = std::size_t(rate) / 50;
    std::vector<double> result;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += double(samples[i]) * samples[i];
        result.push_back(std::sqrt(sum / double(window)));
    }
    return result;
}

/// The highest correlation coefficient of `captured`, delayed by zero or more whole windows,
/// against `played`, over the lags whose overlap is at least `minimumOverlap` windows; -1 when
/// no lag qualifies or one side is flat throughout.
inline double bestDelayedCorrelation(const std::vector<double>& played, const std::vector<double>& captured,
                                     std::size_t minimumOverlap) {
    double best = -1;
    for (std::size_t lag = 0; lag < captured.size(); ++lag) {
        const std::size_t n = std::min(played.size(), captured.size() - lag);
        // The overlap only shrinks as the lag grows.
        if (n < minimumOverlap)
            break;
        double meanPlayed = 0, meanCaptured = 0;
        for (std::size_t i = 0; i < n; ++i) {
            meanPlayed += played[i];
            meanCaptured += captured[i + lag];
        }
        meanPlayed /= double(n);
        meanCaptured /= double(n);
        double cross = 0, playedSquares = 0, capturedSquares = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = played[i] - meanPlayed, y = captured[i + lag] - meanCaptured;
            cross += x * y;
            playedSquares += x * x;
            capturedSquares += y * y;
        }
        if (playedSquares > 0 && capturedSquares > 0)
            best = std::max(best, cross / std::sqrt(playedSquares * capturedSquares));
    }
    return best;
}

} // namespace quorvel::test

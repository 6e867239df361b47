// quorvel-speech-model-check: tells Quorvel whether an on-device speech model loads. Quorvel
// starts it for each installed model, with the model's acoustic model folder, language model and
// dictionary as arguments; it exits 0 when a decoder comes up from them, 1 when not, 2 on wrong
// arguments. A program of its own because pocketsphinx ends the whole process on some damaged
// models.
#include "platform/desktop/PocketsphinxTrialLoad.h"

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    return quorvel::PocketsphinxTrialLoad::loads(argv[1], argv[2], argv[3]) ? 0 : 1;
}

/*
 * Builds the scratchpad page and connects its editor, buttons and the settings to a
 * ScratchpadModel. The model's schedule runs on a single-shot QTimer tied to this widget, and its
 * store writes the setting through storeText. Editor changes arrive as edits and outside setting
 * changes as replaceFromStore. Each path ends in refresh, which updates the count and the buttons.
 */
#include "ui/dashboard/ScratchpadView.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVCard.h"
#include "ui/design/QVLabel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

ScratchpadView::ScratchpadView(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_model(
          defaults.stringValue(SettingsKeys::scratchpadText).value_or(QString()),
          [this](std::chrono::milliseconds delay, std::function<void()> write) {
              // With this widget as context, the timer's write is dropped if the view is destroyed
              // first; the destructor flushes instead.
              QTimer::singleShot(delay, this, std::move(write));
          },
          [this](const QString& text) { storeText(text); })
    , m_editor(new QPlainTextEdit)
    , m_wordCount(new QVLabel(QString(), FontToken::qvCaption, ColorToken::qvTextSecondary))
    , m_copy(new QVButton(QVButton::Kind::bordered, QStringLiteral("Copy"), QStringLiteral("doc.on.doc")))
    , m_clear(new QVButton(QVButton::Kind::bordered, QStringLiteral("Clear"), QStringLiteral("trash"))) {
    setObjectName(QStringLiteral("scratchpadPage"));
    setAttribute(Qt::WA_StyledBackground);
    DesignSystem::setRole(this, QVRole::page);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->addWidget(
        new QVLabel(QStringLiteral("Scratchpad"), FontToken::qvPageTitle, ColorToken::qvTextPrimary));
    header->addStretch();
    m_wordCount->setObjectName(QStringLiteral("scratchpadWordCount"));
    header->addWidget(m_wordCount);
    header->addSpacing(8);
    m_copy->setObjectName(QStringLiteral("scratchpadCopy"));
    m_clear->setObjectName(QStringLiteral("scratchpadClear"));
    header->addWidget(m_copy);
    header->addWidget(m_clear);
    column->addLayout(header);

    m_editor->setObjectName(QStringLiteral("scratchpadEditor"));
    m_editor->setFont(Font::qvBody());
    m_editor->setFrameShape(QFrame::NoFrame);
    DesignSystem::setRole(m_editor, QVRole::editor);
    m_editor->viewport()->setAutoFillBackground(false);
    // The text is filled in before textChanged is connected, so loading it is not treated as an
    // edit.
    m_editor->setPlainText(m_model.text());
    column->addWidget(new QVCard(m_editor), 1);

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        m_model.edit(editorText());
        refresh();
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // The clipboard takes ownership of the QMimeData.
        auto* data = new QMimeData;
        data->setText(m_model.text());
        QGuiApplication::clipboard()->setMimeData(data);
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_model.clear();
        // The model is cleared and written first; blocking the editor's signals keeps the cleared
        // editor from sending the change back as an edit.
        const QSignalBlocker quiet(m_editor);
        m_editor->clear();
        refresh();
    });
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        // A change reported while storeText is writing is this view's own write and is ignored.
        if (key != SettingsKeys::scratchpadText || m_writing)
            return;
        const QString stored = m_defaults.stringValue(key).value_or(QString());
        // An equal stored text leaves the editor untouched, so its cursor is not reset.
        if (stored == m_model.text())
            return;
        m_model.replaceFromStore(stored);
        const QSignalBlocker quiet(m_editor);
        m_editor->setPlainText(stored);
        refresh();
    });
    // Quitting may not destroy the view, so pending typing is written on aboutToQuit as well.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &ScratchpadView::flush);
    refresh();
}

ScratchpadView::~ScratchpadView() {
    // The pending timer write dies with the view, so unsaved text is written here.
    flush();
}

QString ScratchpadView::editorText() const {
    // toPlainText() turns no-break spaces into plain ones; the raw text keeps what was typed,
    // with paragraph separators between lines.
    return m_editor->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void ScratchpadView::flush() {
    m_model.flush();
}

void ScratchpadView::storeText(const QString& text) {
    // m_writing is true only for the length of this write, so the changed handler can tell this
    // view's writes from others.
    m_writing = true;
    m_defaults.setValue(SettingsKeys::scratchpadText, text);
    m_writing = false;
}

void ScratchpadView::refresh() {
    m_wordCount->setText(ScratchpadModel::wordCountText(m_model.wordCount()));
    // Both buttons follow the same rule: enabled while the text has any character.
    m_copy->setEnabled(m_model.canCopyOrClear());
    m_clear->setEnabled(m_model.canCopyOrClear());
}

} // namespace quorvel

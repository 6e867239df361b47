#pragma once

#include "ui/dashboard/StyleViewModel.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPlainTextEdit;
class QSlider;

namespace quorvel {

class RoundedBox;
class StyleCategoryTab;
class WritingStyleRepository;

/// The Style page: tabs for the four categories, an introduction with the applications of each
/// category, and the editor of the selected category's style (formality slider and custom
/// instructions), all in one scroll area. Every change is written to the store at once
/// (StyleViewModel); the selected category starts at personal messages each time the page is made.
class StyleView : public QWidget {
    Q_OBJECT
public:
    explicit StyleView(WritingStyleRepository& styles, QWidget* parent = nullptr);

private:
    struct ApplicationsRow {
        StyleCategory category;
        RoundedBox* box;
        QLabel* title;
        QLabel* applications;
    };

    QWidget* buildTabs();
    QWidget* buildIntroduction();
    QWidget* buildApplicationsCard();
    QWidget* buildFormalityCard();
    QWidget* buildInstructions();
    void showSelectedCategory();
    void showStyle();
    void showFormalityDescription();

    StyleViewModel m_model;
    std::vector<std::pair<StyleCategory, StyleCategoryTab*>> m_tabs;
    std::vector<ApplicationsRow> m_applicationsRows;
    QSlider* m_formality = nullptr;
    QLabel* m_formalityDescription = nullptr;
    QLabel* m_instructionsPrompt = nullptr;
    QPlainTextEdit* m_instructions = nullptr;
};

} // namespace quorvel

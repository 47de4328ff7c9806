/*
 * Asks a Prompter question with a modal QMessageBox. The prompter's icon and button set are mapped
 * onto Qt's, and Qt's pressed button is mapped back to a PromptAnswer. The box is parented to
 * parent_, which may be null.
 */
#include "ui/message_box_prompter.h"

#include <QMessageBox>

namespace {

// PromptIcon::None and any value not listed here give a box without an icon.
QMessageBox::Icon toIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::Exclamation:
            return QMessageBox::Warning;
        case PromptIcon::Stop:
            return QMessageBox::Critical;
        case PromptIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

PromptAnswer MessageBoxPrompter::ask(const std::string& text, const std::string& caption,
                                     PromptButtons buttons, PromptIcon icon,
                                     PromptDefault byDefault) {
    // Texts come in the station's 8-bit code page: 0xB1 is the plus-minus sign.
    QMessageBox box(toIcon(icon), QString::fromLatin1(caption.c_str()),
                    QString::fromLatin1(text.c_str()), QMessageBox::NoButton, parent_);
    // A negative default puts focus on Cancel or No. An Ok-only box has one button, so the flag
    // does nothing there.
    const bool negative = byDefault == PromptDefault::Negative;
    switch (buttons) {
        case PromptButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case PromptButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(negative ? QMessageBox::Cancel : QMessageBox::Ok);
            break;
        case PromptButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(negative ? QMessageBox::No : QMessageBox::Yes);
            break;
    }
    // exec blocks in its own event loop until the box is closed.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return PromptAnswer::Ok;
        case QMessageBox::Yes:
            return PromptAnswer::Yes;
        case QMessageBox::No:
            return PromptAnswer::No;
        // Cancel and any other result count as Cancel, except in a Yes/No box, where they count as
        // No.
        default:
            return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    }
}

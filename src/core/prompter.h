#pragma once

#include <string>

// Message boxes as the operator sees them. Every text a box shows goes through this, so tests
// can script the answers and check the exact wording.
enum class PromptButtons { Ok, OkCancel, YesNo };
enum class PromptIcon { None, Information, Question, Exclamation, Stop };
enum class PromptAnswer { Ok, Cancel, Yes, No };
// The button Enter presses. A question whose OK or Yes throws data away takes the negative
// one, so a stray Enter keeps the data.
enum class PromptDefault { Affirmative, Negative };

inline constexpr const char* kDefaultCaption = "KAVRO";

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual PromptAnswer ask(const std::string& text, const std::string& caption,
                             PromptButtons buttons, PromptIcon icon,
                             PromptDefault byDefault = PromptDefault::Affirmative) = 0;

    void tell(const std::string& text, PromptIcon icon = PromptIcon::Exclamation,
              const std::string& caption = kDefaultCaption) {
        ask(text, caption, PromptButtons::Ok, icon);
    }
    bool askYesNo(const std::string& text, PromptIcon icon = PromptIcon::Question,
                  const std::string& caption = kDefaultCaption) {
        return ask(text, caption, PromptButtons::YesNo, icon) == PromptAnswer::Yes;
    }
    // A question whose Yes discards data: No is the default button.
    bool confirmDiscard(const std::string& text, PromptIcon icon = PromptIcon::Question,
                        const std::string& caption = kDefaultCaption) {
        return ask(text, caption, PromptButtons::YesNo, icon, PromptDefault::Negative) ==
               PromptAnswer::Yes;
    }
};

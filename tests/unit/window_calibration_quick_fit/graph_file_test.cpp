#include <gtest/gtest.h>

#include <string>

#include "window/analysis/append_confirmation.h"

// GRAPH.TXT itself (parameter from the file name, header, atomic append) is the detailed fit's
// as well and is tested with it; the quick fit adds the confirmation's number check.
TEST(GraphFile, TheParameterFieldTakesNumbersOnly) {
    CAppend dialog(25.5);
    EXPECT_EQ(dialog.text(), "25.5");
    EXPECT_DOUBLE_EQ(GraphParameterFromFileName("sample_25.5K.txt"), 25.5);
    std::string refusal;
    for (const char* bad : {"", "abc", "12x", "nan", "1e999"}) {
        dialog.setText(bad);
        refusal.clear();
        EXPECT_FALSE(dialog.accept([&](const char* m) { refusal = m; })) << bad;
        EXPECT_EQ(refusal, "Please enter a number.") << bad;
    }
    dialog.setText(" -3.25 ");
    EXPECT_TRUE(dialog.accept([](const char*) {}));
    EXPECT_EQ(dialog.value(), -3.25);
}

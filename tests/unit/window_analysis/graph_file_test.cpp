/*
 * Tests the graph-file helpers and the append dialog. DefaultParameter proposes a number from a
 * file name. WithRowAppended builds new file contents from the old bytes and one row. CAppend
 * accepts only a finite number.
 */
#include <gtest/gtest.h>

#include <string>

#include "window/analysis/graph_file.h"

namespace {

// The header as it must appear in every result, ending in CRLF.
const std::string kHeaderCrLf =
    "PARAMETER  freq    fqerr     hfwdt    wdterr    Izero    Izerr    Baseline     Baseerr  "
    "\r\n";

}  // namespace

TEST(GraphFile, ParameterProposedFromTheFileName) {
    struct Case {
        const char* name;
        double value;
    };
    // The first number in the name is proposed ("x1.5.2" gives 1.5), and 0 when there is none.
    for (const Case c : {Case{"sample_25.5K.txt", 25.5}, Case{"default", 0}, Case{"T300.DAT", 300},
                         Case{"run..txt", 0}, Case{"a.b", 0}, Case{"x1.5.2", 1.5}}) {
        EXPECT_DOUBLE_EQ(graphfile::DefaultParameter(c.name), c.value) << c.name;
    }
}

TEST(GraphFile, HeaderOnceAtTheStartAndEveryRowOnALineOfItsOwn) {
    struct Case {
        const char* what;
        std::string old;
        std::string expected;
    };
    // The row ends in a bare LF, yet every expected result ends it with CRLF.
    const std::string row = "    10  7.5 \n";
    // Existing lines keep their own endings, an unended last line gets CRLF, and a header goes in
    // front only when absent.
    const Case cases[] = {
        {"new file", "", kHeaderCrLf + "    10  7.5 \r\n"},
        {"header there", kHeaderCrLf + "1 2\r\n", kHeaderCrLf + "1 2\r\n    10  7.5 \r\n"},
        {"header with bare line feeds", std::string(graphfile::kHeader) + "1 2\n",
         kHeaderCrLf + "1 2\n    10  7.5 \r\n"},
        {"rows without a header keep their bytes", "1 2\r\n3 4",
         kHeaderCrLf + "1 2\r\n3 4\r\n    10  7.5 \r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphfile::WithRowAppended(c.old, row), c.expected) << c.what;
    }
}

TEST(GraphFile, TheParameterFieldTakesNumbersOnly) {
    CAppend dialog(25.5);
    EXPECT_EQ(dialog.text(), "25.5");
    std::string refusal;
    // Empty text, letters, trailing text, NaN and an overflowing exponent are each refused through
    // the callback with the same message.
    for (const char* bad : {"", "abc", "12x", "nan", "1e999"}) {
        dialog.setText(bad);
        refusal.clear();
        EXPECT_FALSE(dialog.accept([&](const char* m) { refusal = m; })) << bad;
        EXPECT_EQ(refusal, "Please enter a number.") << bad;
    }
    // Blanks around the number are accepted, and the value is parsed as -3.25.
    dialog.setText(" -3.25 ");
    EXPECT_TRUE(dialog.accept([](const char*) {}));
    EXPECT_EQ(dialog.value(), -3.25);
}

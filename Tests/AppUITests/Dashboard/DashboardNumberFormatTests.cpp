/*
 * Pins the dashboard's text formatters against fixed tables of inputs and expected strings: counts
 * with K and M units, latencies in ms or s, dollar costs, percentages and the pluralised count
 * line. The same tables run twice, once under the default C locale and once under a comma-decimal
 * German locale built on the spot. That means the output must follow neither the user's decimal
 * separator nor their grouping. Non-finite and huge values are checked to come out as printf would
 * write them.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "AppUI/Dashboard/DashboardNumberFormat.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::dashboard {
namespace {

// A C library locale whose decimal separator is a comma, compiled for this test and found through
// LOCPATH (Qt's start-up makes the C library follow the user's locale, so this is what a German
// desktop gives the formatters). Not ready where localedef or the locale sources are missing.
class CommaDecimalLocale {
public:
    // Returns early, leaving ready_ false, if localedef fails. LOCPATH is set before setlocale so
    // that the C library finds the locale just compiled into the temporary folder.
    CommaDecimalLocale() {
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + folder_.path().string() + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        ::setenv("LOCPATH", folder_.path().c_str(), 1);
        // ready_ only records whether setlocale accepted the name; the test still probes snprintf
        // to confirm the comma.
        ready_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        // Qt's default locale is switched too, so a formatter that reads QLocale defaults would
        // also see German separators.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Restores the C locale, LOCPATH and Qt's default even when the constructor returned early, so
    // later tests in the same process get full-stop output.
    ~CommaDecimalLocale() {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        QLocale::setDefault(QLocale::c());
    }
    bool ready() const { return ready_; }

private:
    // Members are destroyed after the destructor body, so this folder holding the compiled locale
    // is removed only after the process has switched back to "C".
    testing::TemporaryDirectory folder_;
    bool ready_ = false;
};

struct FormatCase {
    double value;
    const char* text;
};

// Streams the input value on failure so the message names the broken row, and EXPECT rather than
// ASSERT lets every row report.
void expectTable(std::string (*format)(double), std::initializer_list<FormatCase> cases) {
    for (const FormatCase& c : cases) EXPECT_EQ(format(c.value), c.text) << c.value;
}

// Shared by both tests so identical expectations hold in either locale. Worked case: 999999 is
// below a million, so K is picked, and 999.999 then prints with one decimal as 1000.0K; likewise
// 1049 gives 1.049 and prints as 1.0K.
void expectEveryTable() {
    expectTable(formatNumber, {{0, "0"},
                               {999, "999"},
                               {12.5, "12.5"},
                               {42.5, "42.5"},
                               {40, "40"},
                               {1500, "1.5K"},
                               {1049, "1.0K"},
                               {12000, "12.0K"},
                               {89000, "89.0K"},
                               {999999, "1000.0K"},  // the unit is chosen before rounding
                               {1000000, "1.0M"},
                               {1234567, "1.2M"},
                               {1323567, "1.3M"},
                               {2500000, "2.5M"},
                               {-2500, "-2500"},  // no unit below zero
                               {-0.5, "-0.5"},
                               {0.05, "0.1"},  // printf rounding of the binary value
                               {0.25, "0.2"}});
    expectTable(formatLatency, {{250, "250ms"},
                                {999.4, "999ms"},
                                {999.6, "1000ms"},
                                {850, "850ms"},
                                {1000, "1.0s"},
                                {1234, "1.2s"},
                                {1400, "1.4s"},
                                {0, "0ms"}});
    expectTable(formatCost, {{0, "$0.0000"},
                             {0.00004, "$0.0000"},
                             {0.004, "$0.0040"},
                             {0.0042, "$0.0042"},
                             {0.01, "$0.01"},
                             {0.5, "$0.50"},
                             {2.5, "$2.50"},
                             {12.4, "$12.40"},
                             {1234.5, "$1234.50"}});  // no grouping
    // 0.237 becomes 24% and 0.125 becomes 12%: the fraction is scaled by 100, and the exact half
    // 12.5 goes down to the even 12 rather than up.
    expectTable(formatPercent, {{0.237, "24%"}, {0, "0%"}, {1, "100%"}, {0.1, "10%"}, {0.125, "12%"}});
}

TEST(DashboardNumberFormatTests, FormatsEveryFigureAsTheTablesSay) { expectEveryTable(); }

TEST(DashboardNumberFormatTests, AFullStopAndNoGroupingUnderACommaDecimalLocale) {
    CommaDecimalLocale german;
    // Skips rather than fails where the locale cannot be compiled, since nothing could be checked
    // there.
    if (!german.ready()) GTEST_SKIP() << "no de_DE locale could be compiled here";
    char probe[16];
    // Probes the C library directly: if snprintf still writes a full stop, the switch did not take
    // and the tables would prove nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the C library's locale is not the comma-decimal one";
    expectEveryTable();
    // A seven-digit cost shows neither a comma decimal nor a thousands separator.
    EXPECT_EQ(formatCost(1234567.891), "$1234567.89");
}

TEST(DashboardNumberFormatTests, NonFiniteValuesPrintAsPrintfWould) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(formatNumber(nan), "nan");
    // Infinity is not below a million, so it takes the M unit and prints as infM.
    EXPECT_EQ(formatNumber(inf), "infM");
    EXPECT_EQ(formatCost(-inf), "$-inf");
    EXPECT_EQ(formatNumber(1e300).substr(0, 4), "1000");  // the largest values are written out in full
    // Negative values get no unit, so the most negative double is written with all 309 integer
    // digits plus the minus sign, 310 characters.
    EXPECT_EQ(formatNumber(-1.7976931348623157e308).size(), 310u);
}

TEST(DashboardNumberFormatTests, CountLinesTakeTheirPluralUnlessTheCountIsOne) {
    EXPECT_EQ(countLine(1, "conversation"), "1 conversation");
    EXPECT_EQ(countLine(0, "conversation"), "0 conversations");
    EXPECT_EQ(countLine(7, "conversation"), "7 conversations");
    EXPECT_EQ(countLine(1, "convo"), "1 convo");
    EXPECT_EQ(countLine(3, "convo"), "3 convos");
    // Only a count of exactly 1 stays singular; 0 and -1 both take the plural s.
    EXPECT_EQ(countLine(-1, "convo"), "-1 convos");
}

}  // namespace
}  // namespace tolva::dashboard

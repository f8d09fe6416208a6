// The "info" and "wave" texts: what the DSP side writes is what the editor and
// the offline front end read back, in any locale.
#include "model/InfoText.h"

#include "model/Messages.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace morvane;

// Runs parseInfoText() over a table of texts, good and malformed, and compares every field of
// those that should be readable.
TEST(InfoReport, ReadsTheSixNumbersAndTheMessage)
{
    using S = StatusCode;
    struct Case {
        const char* text;
        bool readable;
        StatusCode status;
        float progress;
        float position;
        float duration;
        bool stale;
        float play;
        const char* message;
    };
    // The text holds status, progress, position, duration, stale and play, then the message. Tabs
    // and newlines separate numbers as blanks do. Blanks before the message are dropped, but those
    // inside and after it stay. Too few numbers, or letters in place of digits as in "1OO", make
    // the text unreadable.
    const Case cases[] = {
        {"0 0 0 0 1 0 ", true, S::AwaitingVoice, 0, 0, 0, true, 0, ""},
        {"3 100 0 4.6 0 0 ", true, S::Ready, 100, 0, 4.6f, false, 0, ""},
        {"2 33.3333 1e-05 2.8 1 1 ", true, S::Generating, 33.3333f, 1e-05f, 2.8f, true, 1, ""},
        {"6 100 0 0 1 0 No se pudo abrir el WAV.", true, S::Failed, 100, 0, 0, true, 0,
         "No se pudo abrir el WAV."},
        {"6 32 0 0 1 0 No se pudo abrir el WAV. Localiza el archivo de nuevo.", true, S::Failed, 32, 0, 0, true,
         0, "No se pudo abrir el WAV. Localiza el archivo de nuevo."},
        {"3 100 12.5 4.6 0 1    dos  blancos ", true, S::Ready, 100, 12.5f, 4.6f, false, 1, "dos  blancos "},
        {"\t5\n100 0 1 0 0\nlisto", true, S::Exported, 100, 0, 1, false, 0, "listo"},
        {"3 100 0 4.6 0", false, S::AwaitingVoice, 0, 0, 0, false, 0, ""},
        {"3 100 0", false, S::AwaitingVoice, 0, 0, 0, false, 0, ""},
        {"", false, S::AwaitingVoice, 0, 0, 0, false, 0, ""},
        {"x 1 2 3 4 5", false, S::AwaitingVoice, 0, 0, 0, false, 0, ""},
        {"3 1OO 0 0 0 0", false, S::AwaitingVoice, 0, 0, 0, false, 0, ""},
    };
    for (const Case& c : cases) {
        InfoReport report;
        ASSERT_EQ(parseInfoText(c.text, report), c.readable) << c.text;
        // The remaining fields of an unreadable row are fillers and are not compared.
        if (!c.readable)
            continue;
        EXPECT_EQ(report.status, statusValue(c.status)) << c.text;
        EXPECT_FLOAT_EQ(report.progressPercent, c.progress) << c.text;
        EXPECT_FLOAT_EQ(report.positionPercent, c.position) << c.text;
        EXPECT_FLOAT_EQ(report.durationSeconds, c.duration) << c.text;
        EXPECT_EQ(report.stale, c.stale) << c.text;
        EXPECT_FLOAT_EQ(report.play, c.play) << c.text;
        EXPECT_EQ(report.message, c.message) << c.text;
    }
}

// Formats and parses both texts while the decimal separator is a comma, and checks the results
// after the old locale is back.
TEST(InfoReport, WrittenReportReadsBackUnderASpanishLocale)
{
    // A host may run with a locale that writes 4,6; the texts always say 4.6.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale changes nothing, so leaving the test here needs no restore.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "es_ES.UTF-8"), nullptr) << "locales-all is missing";
    InfoReport written;
    written.status = statusValue(StatusCode::Ready);
    written.progressPercent = 87.5f;
    written.positionPercent = 12.5f;
    written.durationSeconds = 4.6f;
    written.stale = false;
    written.play = 1.0f;
    written.message = "Poca voz afinada detectada: revisa las armonias.";
    const std::string text = formatInfoText(written);
    InfoReport report;
    const bool readable = parseInfoText(text.c_str(), report);
    const float peaks[] = {0.25f, 0.75f};
    const std::string wave = formatWaveText(peaks, 2);
    std::vector<float> read;
    parseWaveText(wave.c_str(), read);
    // Restored before the assertions below: the locale belongs to the whole process, and a failing
    // ASSERT returns at once, which would leave later tests in the Spanish one.
    std::setlocale(LC_NUMERIC, saved.c_str());

    // Compares the exact text, since writing and reading 4,6 with the same comma could still
    // round-trip unnoticed.
    EXPECT_EQ(text, "3 87.5 12.5 4.6 0 1 Poca voz afinada detectada: revisa las armonias.");
    ASSERT_TRUE(readable);
    EXPECT_EQ(report.status, statusValue(StatusCode::Ready));
    EXPECT_FLOAT_EQ(report.progressPercent, 87.5f);
    EXPECT_FLOAT_EQ(report.positionPercent, 12.5f);
    EXPECT_FLOAT_EQ(report.durationSeconds, 4.6f);
    EXPECT_FALSE(report.stale);
    EXPECT_EQ(report.message, written.message);
    // Each peak is written with four decimals and a blank after it, the last one included.
    EXPECT_EQ(wave, "0.2500 0.7500 ");
    // Must stop the test on a wrong count, because read[1] is accessed next.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FLOAT_EQ(read[1], 0.75f);
}

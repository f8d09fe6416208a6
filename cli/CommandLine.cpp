#include "cli/CommandLine.h"

#include "cli/CliMessages.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"

#include <charconv>
#include <cmath>

namespace morvane::cli {

namespace {

constexpr const char* kUsage =
    "Uso: morvane-render ENTRADA.wav [opciones]\n"
    "  --program N          carga primero el programa N (0 a 11); por defecto 1,\n"
    "                       \"02 - Ensamble suave\"\n"
    "  --set SIMBOLO=VALOR  despues ajusta un parametro de entrada por su simbolo\n"
    "                       (repetible); se limita y redondea como en el host\n"
    "  -o, --output ARCHIVO exporta la mezcla (WAV de 24 bits; se anade \".wav\"\n"
    "                       si el nombre no termina en \".wav\")\n"
    "  --stems CARPETA      exporta las seis pistas y la guia en la carpeta nueva\n"
    "  --quiet              sin indicador de progreso\n"
    "Sin -o ni --stems, la mezcla va junto a ENTRADA como NOMBRE-morvane.wav.\n"
    "\n"
    "       morvane-render --list-programs\n"
    "       morvane-render --list-parameters\n"
    "       morvane-render analyze ENTRADA.wav [--f0 ARCHIVO] [--resynth ARCHIVO]\n"
    "       morvane-render --version\n";

constexpr const char* kShortUsage =
    "Uso: morvane-render ENTRADA.wav [--program N] [--set SIMBOLO=VALOR]... [-o ARCHIVO]\n"
    "                    [--stems CARPETA] [--quiet]\n"
    "     morvane-render --list-programs | --list-parameters | --version\n"
    "     morvane-render analyze ENTRADA.wav [--f0 ARCHIVO] [--resynth ARCHIVO]\n"
    "Mas ayuda: morvane-render --help\n";

[[noreturn]] void refuse(const char* problem, const std::string& argument = std::string())
{
    throw UsageError(argument.empty() ? std::string(problem) : std::string(problem) + " " + argument);
}

// A decimal number that fills the whole text and is finite ("C" notation, as
// the host's own project files write values).
float parseValue(const std::string& text, const std::string& shownAs)
{
    const char* first = text.c_str();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != last || !std::isfinite(value)
        || std::fabs(value) > 3.0e38)
        refuse(cli_text::kUsageBadNumber, shownAs);
    return static_cast<float>(value);
}

uint32_t parseProgram(const std::string& text)
{
    unsigned value = 0;
    const char* last = text.c_str() + text.size();
    const auto result = std::from_chars(text.c_str(), last, value);
    if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != last)
        refuse(cli_text::kUsageBadNumber, text);
    if (result.ec != std::errc() || value >= kProgramCount)
        refuse(cli_text::kUsageBadProgram, text);
    return value;
}

ParameterSetting parseSetting(const std::string& text)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        refuse(cli_text::kUsageBadSetting, text);
    const std::string symbol = text.substr(0, equals);
    const int index = findParameterBySymbol(symbol.c_str());
    if (index < 0 || isOutputParameter(static_cast<uint32_t>(index)))
        refuse(cli_text::kUsageUnknownSymbol, symbol);
    return {static_cast<uint32_t>(index), parseValue(text.substr(equals + 1), text)};
}

// Walks the arguments, handing out option values and refusing what is missing.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : args(arguments) {}

    bool done() const { return next >= args.size(); }
    const std::string& take() { return args[next++]; }
    // The value after an option; an empty one counts as missing.
    const std::string& valueOf(const std::string& option)
    {
        if (done() || args[next].empty())
            refuse(cli_text::kUsageMissingValue, option);
        return take();
    }

private:
    const std::vector<std::string>& args;
    size_t next = 0;
};

bool looksLikeOption(const std::string& argument)
{
    return argument.size() > 1 && argument[0] == '-';
}

// A plain argument: the input file, once.
void takeInput(std::string& input, const std::string& argument)
{
    if (!input.empty())
        refuse(cli_text::kUsageExtraArgument, argument);
    if (argument.empty())
        refuse(cli_text::kUsageMissingInput);
    input = argument;
}

CommandLine parseAnalyze(ArgumentReader& reader)
{
    CommandLine line;
    line.action = Action::Analyze;
    bool optionsEnded = false;
    while (!reader.done()) {
        const std::string& argument = reader.take();
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument == "--f0")
            line.analyze.f0File = reader.valueOf(argument);
        else if (!optionsEnded && argument == "--resynth")
            line.analyze.resynthFile = reader.valueOf(argument);
        else if (!optionsEnded && looksLikeOption(argument))
            refuse(cli_text::kUsageUnknownOption, argument);
        else
            takeInput(line.analyze.input, argument);
    }
    if (line.analyze.input.empty())
        refuse(cli_text::kUsageMissingInput);
    return line;
}

// The listings and --version stand alone on the command line.
CommandLine standalone(Action action, const std::vector<std::string>& arguments)
{
    if (arguments.size() > 1)
        refuse(cli_text::kUsageExtraArgument, arguments[1]);
    CommandLine line;
    line.action = action;
    return line;
}

} // namespace

const char* usageText() { return kUsage; }

const char* shortUsageText() { return kShortUsage; }

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break;
        if (argument == "-h" || argument == "--help")
            return CommandLine{};
    }
    if (arguments.empty())
        refuse(cli_text::kUsageMissingInput);

    const std::string& first = arguments[0];
    if (first == "--list-programs")
        return standalone(Action::ListPrograms, arguments);
    if (first == "--list-parameters")
        return standalone(Action::ListParameters, arguments);
    if (first == "--version")
        return standalone(Action::Version, arguments);

    ArgumentReader reader(arguments);
    if (first == "analyze") {
        reader.take();
        return parseAnalyze(reader);
    }

    CommandLine line;
    line.action = Action::Render;
    RenderOptions& render = line.render;
    bool optionsEnded = false;
    while (!reader.done()) {
        const std::string& argument = reader.take();
        if (optionsEnded || !looksLikeOption(argument))
            takeInput(render.input, argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (argument == "--program")
            render.program = parseProgram(reader.valueOf(argument));
        else if (argument == "--set")
            render.settings.push_back(parseSetting(reader.valueOf(argument)));
        else if (argument == "-o" || argument == "--output")
            render.output = reader.valueOf(argument);
        else if (argument == "--stems")
            render.stemsFolder = reader.valueOf(argument);
        else if (argument == "--quiet")
            render.quiet = true;
        else
            refuse(cli_text::kUsageUnknownOption, argument);
    }
    if (render.input.empty())
        refuse(cli_text::kUsageMissingInput);
    return line;
}

} // namespace morvane::cli

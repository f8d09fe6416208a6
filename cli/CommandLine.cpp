#include "cli/CommandLine.h"

#include "cli/CliMessages.h"
#include "model/NumberText.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"
#include "model/ValueNames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace morvane::cli {

namespace {

constexpr const char* kUsage =
    "Uso: morvane-render ENTRADA.wav [opciones]\n"
    "  --program N          carga primero el programa N (0 a 11); por defecto 1,\n"
    "                       \"02 - Ensamble suave\"\n"
    "  --set SIMBOLO=VALOR  despues ajusta un parametro de entrada por su simbolo\n"
    "                       (repetible: de un mismo simbolo vale el ultimo); se\n"
    "                       limita y redondea como en el host; VALOR es un numero\n"
    "                       o un nombre de --list-parameters (key=La,\n"
    "                       scale=\"MENOR NATURAL\"), en mayusculas o minusculas;\n"
    "                       key=auto y scale=auto usan la tonalidad sugerida\n"
    "  -o, --output ARCHIVO exporta la mezcla (WAV de 24 bits; se anade \".wav\"\n"
    "                       si el nombre no termina en \".wav\", en mayusculas o\n"
    "                       minusculas)\n"
    "  --stems CARPETA      exporta las seis pistas y la guia en la carpeta nueva\n"
    "  --quiet              sin indicador de progreso\n"
    "Sin -o ni --stems, la mezcla va junto a ENTRADA como NOMBRE-morvane.wav.\n"
    "Las demas opciones con valor van una sola vez.\n"
    "Los numeros se escriben en decimal con punto (12.5, -3, 1e-2).\n"
    "\n"
    "       morvane-render ENTRADA.wav... --out-dir CARPETA [--stems] [--jobs N]\n"
    "                      [--program N] [--set SIMBOLO=VALOR]... [--quiet]\n"
    "  cada entrada con los mismos ajustes: CARPETA/NOMBRE-morvane.wav y, con\n"
    "  --stems, la carpeta nueva CARPETA/NOMBRE-pistas; --jobs N entradas a la vez\n"
    "  (por defecto, las que permiten los nucleos)\n"
    "\n"
    "       morvane-render --list-programs\n"
    "       morvane-render --list-parameters\n"
    "       morvane-render analyze ENTRADA.wav [--f0 ARCHIVO] [--resynth ARCHIVO]\n"
    "       morvane-render --version\n";

constexpr const char* kShortUsage =
    "Uso: morvane-render ENTRADA.wav [--program N] [--set SIMBOLO=VALOR]... [-o ARCHIVO]\n"
    "                    [--stems CARPETA] [--quiet]\n"
    "     morvane-render ENTRADA.wav... --out-dir CARPETA [--stems] [--jobs N] [...]\n"
    "     morvane-render --list-programs | --list-parameters | --version\n"
    "     morvane-render analyze ENTRADA.wav [--f0 ARCHIVO] [--resynth ARCHIVO]\n"
    "Mas ayuda: morvane-render --help\n";

[[noreturn]] void refuse(const char* problem, const std::string& argument = std::string())
{
    throw UsageError(argument.empty() ? std::string(problem) : std::string(problem) + " " + argument);
}

// Every number on the command line is read by this one rule: a plain decimal
// in the "C" notation, an optional sign, digits with an optional full stop, an
// optional exponent (e or E, an optional sign, digits), filling the whole text;
// no blanks, no hexadecimal, no "inf" or "nan". It must fit a 32-bit float
// (magnitude at most 3.4028235e38); a number too small for one reads as the
// nearest float, so 1e-320 and 1e-400 are both 0.
bool readNumber(const std::string& text, double& value)
{
    size_t at = 0;
    auto sign = [&] {
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
    };
    auto digits = [&] {
        const size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - start;
    };
    sign();
    size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        sign();
        if (digits() == 0)
            return false;
    }
    const char* end = nullptr;
    return at == text.size() && parseLeadingNumber(text.c_str(), value, &end)
        && end == text.c_str() + text.size() && std::isfinite(value)
        && std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

// A number by the same rule that must also be whole and within first..last.
uint32_t parseWholeNumber(const std::string& text, double first, double last, const char* outOfRange)
{
    double value = 0.0;
    if (!readNumber(text, value))
        refuse(cli_text::kUsageBadNumber, text);
    if (value != std::floor(value) || value < first || value > last)
        refuse(outOfRange, text);
    return static_cast<uint32_t>(value);
}

uint32_t parseProgram(const std::string& text)
{
    return parseWholeNumber(text, 0.0, kProgramCount - 1.0, cli_text::kUsageBadProgram);
}

// A value as a number or, for the parameters whose values have names, as the
// name the editor and `analyze` show ("La", "MENOR NATURAL", "TERCERAS").
ParameterSetting parseSetting(const std::string& text)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        refuse(cli_text::kUsageBadSetting, text);
    const std::string symbol = text.substr(0, equals);
    const int found = findParameterBySymbol(symbol.c_str());
    if (found < 0 || isOutputParameter(static_cast<uint32_t>(found)))
        refuse(cli_text::kUsageUnknownSymbol, symbol);
    const auto index = static_cast<uint32_t>(found);
    const std::string value = text.substr(equals + 1);
    if ((index == kKey || index == kScale) && value == "auto")
        return {index, 0.0f, true};
    float named = 0.0f;
    if (findValueName(index, value.c_str(), named))
        return {index, named, false};
    double number = 0.0;
    if (!readNumber(value, number))
        refuse(hasValueNames(index) ? cli_text::kUsageBadValue : cli_text::kUsageBadNumber, text);
    return {index, static_cast<float>(number), false};
}

// A later value for a parameter replaces the earlier ones, as the later of two
// host changes does, so a value typed after "auto" spares the analysis. A
// value before "auto" stays: it is what the voice keeps when no key can be
// suggested.
void addSetting(std::vector<ParameterSetting>& settings, const ParameterSetting& setting)
{
    settings.erase(std::remove_if(settings.begin(), settings.end(),
                                  [&](const ParameterSetting& earlier) {
                                      return earlier.index == setting.index
                                          && (earlier.automatic || !setting.automatic);
                                  }),
                   settings.end());
    settings.push_back(setting);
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
    // The value of an option that goes once: a second one is refused rather
    // than one of the two silently dropped. `-o` and `--output` are one option.
    const std::string& onlyValueOf(const std::string& option)
    {
        if (!given.insert(option == "-o" ? "--output" : option).second)
            refuse(cli_text::kUsageRepeatedOption, option);
        return valueOf(option);
    }

private:
    const std::vector<std::string>& args;
    size_t next = 0;
    std::set<std::string> given;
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

// Whether --out-dir comes among the options: then the plain arguments are all
// inputs and --stems takes no folder of its own.
bool asksForBatch(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--")
            return false;
        if (argument == "--out-dir")
            return true;
    }
    return false;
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
            line.analyze.f0File = reader.onlyValueOf(argument);
        else if (!optionsEnded && argument == "--resynth")
            line.analyze.resynthFile = reader.onlyValueOf(argument);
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
    const bool batch = asksForBatch(arguments);
    line.action = batch ? Action::Batch : Action::Render;
    RenderOptions& render = line.render;
    std::string single;
    bool optionsEnded = false;
    while (!reader.done()) {
        const std::string& argument = reader.take();
        if (optionsEnded || !looksLikeOption(argument)) {
            if (!batch)
                takeInput(single, argument);
            else if (argument.empty())
                refuse(cli_text::kUsageMissingInput);
            else
                render.inputs.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--program") {
            render.program = parseProgram(reader.onlyValueOf(argument));
        } else if (argument == "--set") {
            addSetting(render.settings, parseSetting(reader.valueOf(argument)));
        } else if (argument == "-o" || argument == "--output") {
            if (batch)
                refuse(cli_text::kUsageNotInBatch, argument);
            render.output = reader.onlyValueOf(argument);
        } else if (argument == "--stems") {
            if (batch)
                render.batchStems = true;
            else
                render.stemsFolder = reader.onlyValueOf(argument);
        } else if (argument == "--out-dir") {
            render.outDir = reader.onlyValueOf(argument);
        } else if (argument == "--jobs") {
            if (!batch)
                refuse(cli_text::kUsageOnlyInBatch, argument);
            render.jobs = parseWholeNumber(reader.onlyValueOf(argument), 1.0, kMostJobs, cli_text::kUsageBadJobs);
        } else if (argument == "--quiet") {
            render.quiet = true;
        } else {
            refuse(cli_text::kUsageUnknownOption, argument);
        }
    }
    if (!batch && !single.empty())
        render.inputs.push_back(single);
    if (render.inputs.empty())
        refuse(cli_text::kUsageMissingInput);
    return line;
}

} // namespace morvane::cli

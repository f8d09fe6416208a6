// The offline front end's own texts (morvane-render): its failures and usage
// problems. The job messages it shows come from the plug-in unchanged
// (model/Messages.h). Spanish, without accents.
#pragma once

namespace morvane::cli_text {

inline constexpr const char* kTextCannotWrite = "No se pudo escribir el archivo de texto en esa carpeta.";
// The answer on standard output (the paths written, a listing) did not all
// arrive, for example because the disk behind a redirection is full.
inline constexpr const char* kStdoutFailed = "No se pudo escribir la salida estandar.";

// Usage problems, each followed by the offending argument.
inline constexpr const char* kUsageUnknownOption = "Opcion desconocida:";
inline constexpr const char* kUsageMissingValue = "Falta el valor de la opcion:";
inline constexpr const char* kUsageBadNumber = "Numero no valido:";
// A --set value that is neither a number nor one of the parameter's names.
inline constexpr const char* kUsageBadValue = "Valor no valido (un numero o un nombre de --list-parameters):";
inline constexpr const char* kUsageBadProgram = "El programa va de 0 a 11:";
inline constexpr const char* kUsageUnknownSymbol = "Parametro de entrada desconocido:";
inline constexpr const char* kUsageBadSetting = "Escribe el ajuste como SIMBOLO=VALOR:";
inline constexpr const char* kUsageMissingInput = "Falta el WAV de entrada.";
inline constexpr const char* kUsageExtraArgument = "Sobra un argumento:";
inline constexpr const char* kUsageRepeatedOption = "Esta opcion va una sola vez:";
inline constexpr const char* kUsageNotInBatch = "Esta opcion no va con --out-dir:";
inline constexpr const char* kUsageOnlyInBatch = "Esta opcion solo va con --out-dir:";
inline constexpr const char* kUsageBadJobs = "Las entradas a la vez van de 1 a 64:";

inline constexpr const char* kInterrupted = "Interrumpido.";

// A batch: an input not started yet, one that rendered and exported, a folder
// for the outputs that cannot be made, and the outputs refused before anything
// starts (each followed by the output's path).
inline constexpr const char* kWaiting = "En espera.";
inline constexpr const char* kDone = "ok";
inline constexpr const char* kOutDirCannotCreate = "No se pudo crear la carpeta de salida:";
inline constexpr const char* kBatchSameOutput = "Dos entradas escribirian la misma salida:";
inline constexpr const char* kBatchOutputIsInput = "Una salida escribiria sobre una entrada:";
// On a terminal too short for a line per input: how far the whole batch is
// (inputs finished, all inputs, running, waiting).
inline constexpr const char* kBatchCountFormat = "Terminadas: %zu de %zu. En curso: %zu. En espera: %zu.";

// What key=auto and scale=auto became: the suggested key, its confidence and
// the values set ("key=9 (La), scale=2 (MENOR NATURAL)"), or, with no
// suggestion, the values kept.
inline constexpr const char* kKeyChosenFormat = "Tonalidad sugerida: %s %s (confianza %.2f); se usa %s.";
inline constexpr const char* kKeyKeptFormat =
    "Sin tonalidad sugerida (confianza 0: poca melodia estable); se mantiene %s.";

} // namespace morvane::cli_text

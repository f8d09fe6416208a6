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
inline constexpr const char* kUsageBadProgram = "El programa va de 0 a 11:";
inline constexpr const char* kUsageUnknownSymbol = "Parametro de entrada desconocido:";
inline constexpr const char* kUsageBadSetting = "Escribe el ajuste como SIMBOLO=VALOR:";
inline constexpr const char* kUsageMissingInput = "Falta el WAV de entrada.";
inline constexpr const char* kUsageExtraArgument = "Sobra un argumento:";

inline constexpr const char* kInterrupted = "Interrumpido.";

} // namespace morvane::cli_text

// Every text that reaches the user from the DSP side, in one place. All Spanish,
// written without accents; the editor and the front end show them unchanged.
#pragma once

namespace morvane {

// The numbers are written out and 7 is unassigned, so a new entry must not shift Busy and
// Cancelled from 8 and 9.
enum class StatusCode : int {
    AwaitingVoice = 0,
    Imported = 1,
    // The "generate" command stores this together with a progress of 0.
    Generating = 2,
    Ready = 3,
    // Covers both the mix and the stems export, from the moment the command arrives.
    Processing = 4,
    Exported = 5,
    Failed = 6,
    Busy = 8,
    Cancelled = 9,
};

namespace msg {

// Worker and export checks.
inline constexpr const char* kGenerateFirst = "Genera de nuevo antes de exportar.";
// Thrown by runExportJob when the target and the imported recording are the same file.
inline constexpr const char* kDontOverwriteSource = "No sobrescribas la grabacion original.";
inline constexpr const char* kInternalError = "Error interno.";

// Renderer.
inline constexpr const char* kInvalidControl = "Control invalido.";
inline constexpr const char* kCancelled = "Proceso cancelado.";
// Even a loud file can fit this text: left 0.5 and right -0.5 add up to 0 in mono.
inline constexpr const char* kSilentSource =
    "El WAV esta en silencio o los canales se cancelan al sumar mono.";
inline constexpr const char* kNoMelody =
    "No se detecta suficiente melodia vocal para crear armonias.";
inline constexpr const char* kWeakMelodyWarning =
    "Poca voz afinada detectada: revisa las armonias.";
inline constexpr const char* kInvalidEngineAudio = "El motor genero audio invalido.";

// WAV import.
inline constexpr const char* kWavCannotOpen =
    "No se pudo abrir el WAV. Localiza el archivo de nuevo.";
// One text serves both an empty file and one over the limit.
inline constexpr const char* kWavSize = "WAV vacio o mayor de 64 MB.";
inline constexpr const char* kWavNotRiff = "Importa un archivo WAV PCM o float; no MP3.";
inline constexpr const char* kWavTruncated = "WAV incompleto o danado.";
// The accepted formats are spelled out in the literal, so it has to be edited whenever the
// importer's limits change.
inline constexpr const char* kWavUnsupported =
    "WAV no admitido: mono/estereo, 16-96 kHz, PCM 16/24/32 o float.";
// Thirty seconds of 96 kHz stereo in 32 bits take 96000 * 30 * 2 * 4 bytes, about 23 MB, so such a
// recording stays well under the 64 MB of kWavSize.
inline constexpr const char* kWavLength = "Importa una frase entre 0.1 y 30 segundos.";
inline constexpr const char* kWavBadValues =
    "El WAV contiene valores invalidos o nivel extremo.";

// WAV export.
inline constexpr const char* kExportBadInput = "Audio o ganancia de exportacion invalido.";
inline constexpr const char* kExportBadSamples = "El audio generado contiene valores invalidos.";
inline constexpr const char* kExportCannotCreate = "No se pudo escribir el WAV en esa carpeta.";
// The second half is a promise: it holds only while the writer leaves the earlier file alone until
// the new one is complete.
inline constexpr const char* kExportIncomplete =
    "No se completo la exportacion; el archivo anterior se ha conservado.";

// Stems export.
inline constexpr const char* kStemsFolderExists =
    "Elige un nombre de carpeta nuevo para las pistas.";
inline constexpr const char* kStemsGuideCreate = "No se pudo escribir la guia de pistas.";
inline constexpr const char* kStemsGuideIncomplete = "No se completo la guia de exportacion.";

// Offline front end (morvane-render): its own failures and usage problems. The
// usage problems are followed by the offending argument.
inline constexpr const char* kTextCannotWrite = "No se pudo escribir el archivo de texto en esa carpeta.";
inline constexpr const char* kUsageUnknownOption = "Opcion desconocida:";
inline constexpr const char* kUsageMissingValue = "Falta el valor de la opcion:";
inline constexpr const char* kUsageBadNumber = "Numero no valido:";
// The range follows kProgramCount (12) and counts from 0, whereas the program names count from 1:
// "12 - Catedral" is program 11.
inline constexpr const char* kUsageBadProgram = "El programa va de 0 a 11:";
inline constexpr const char* kUsageUnknownSymbol = "Parametro de entrada desconocido:";
inline constexpr const char* kUsageBadSetting = "Escribe el ajuste como SIMBOLO=VALOR:";
// Ends in a full stop instead of a colon, as there is no argument to quote after it.
inline constexpr const char* kUsageMissingInput = "Falta el WAV de entrada.";
inline constexpr const char* kUsageExtraArgument = "Sobra un argumento:";
inline constexpr const char* kInterrupted = "Interrumpido.";

} // namespace msg

} // namespace morvane

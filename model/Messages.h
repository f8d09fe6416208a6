// Every text that reaches the user about a job, in one place: the status codes
// with the status line's fixed text for each, and the DSP side's detail messages.
// All Spanish, written without accents; the editor and the front end show them
// unchanged.
#pragma once

namespace morvane {

enum class StatusCode : int {
    AwaitingVoice = 0,
    Imported = 1,
    Generating = 2,
    Ready = 3,
    Processing = 4,
    Exported = 5,
    Failed = 6,
    Busy = 8,
    Cancelled = 9,
};

// The number a status travels as: the "status" output parameter and the first
// number of the "info" report.
constexpr int statusValue(StatusCode code)
{
    return static_cast<int>(code);
}

// What the status line says for each status value 0 to 9. Value 7 is not a
// status the plug-in ever reports, so it has no text of its own.
inline constexpr const char* kStatusTexts[10] = {
    "Importa una voz para empezar.",
    "Importada. Pulsa GENERAR.",
    "Generando en segundo plano...",
    "Audio listo.",
    "Procesando...",
    "Exportacion completada.",
    "Error.",
    "",
    "Ocupado...",
    "Cancelado.",
};

// The status line: the fixed text of the status value (held to 0..9), or the
// DSP side's detail message for a finished generation or a failed job when
// there is one.
inline const char* statusLineText(int status, const char* detailMessage)
{
    const int code = status < 0 ? 0 : (status > 9 ? 9 : status);
    const bool carriesDetail = code == statusValue(StatusCode::Ready) || code == statusValue(StatusCode::Failed);
    if (carriesDetail && detailMessage != nullptr && detailMessage[0] != '\0')
        return detailMessage;
    return kStatusTexts[code];
}

namespace msg {

// Worker and export checks.
inline constexpr const char* kGenerateFirst = "Genera de nuevo antes de exportar.";
inline constexpr const char* kDontOverwriteSource = "No sobrescribas la grabacion original.";
inline constexpr const char* kInternalError = "Error interno.";
// A reopened project whose voice is gone; the path follows.
inline constexpr const char* kStoredVoiceMissing = "No se encuentra la voz guardada: ";

// Renderer.
inline constexpr const char* kInvalidControl = "Control invalido.";
inline constexpr const char* kCancelled = "Proceso cancelado.";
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
inline constexpr const char* kWavSize = "WAV vacio o mayor de 64 MB.";
inline constexpr const char* kWavNotRiff = "Importa un archivo WAV PCM o float; no MP3.";
inline constexpr const char* kWavTruncated = "WAV incompleto o danado.";
inline constexpr const char* kWavUnsupported =
    "WAV no admitido: mono/estereo, 16-96 kHz, PCM 16/24/32 o float.";
inline constexpr const char* kWavLength = "Importa una frase entre 0.1 y 30 segundos.";
inline constexpr const char* kWavBadValues =
    "El WAV contiene valores invalidos o nivel extremo.";

// WAV export.
inline constexpr const char* kExportBadInput = "Audio o ganancia de exportacion invalido.";
inline constexpr const char* kExportBadSamples = "El audio generado contiene valores invalidos.";
inline constexpr const char* kExportCannotCreate = "No se pudo escribir el WAV en esa carpeta.";
// A write that could not be completed: the first when a file was already at
// the target (and is kept), the others when nothing was.
inline constexpr const char* kExportIncomplete =
    "No se completo la exportacion; el archivo anterior se ha conservado.";
inline constexpr const char* kExportNotSaved =
    "No se completo la exportacion; no se ha guardado el archivo.";
inline constexpr const char* kExportDiskFull =
    "No queda espacio en el disco; no se ha guardado el archivo.";
inline constexpr const char* kExportTargetIsFolder =
    "Ese nombre es una carpeta: elige un nombre de archivo.";

// What a file write that could not be completed tells the user, once its
// temporary file is gone: `fileKept` when a file is still at the target,
// `noSpace` when the disk was full.
inline const char* unfinishedWriteText(bool fileKept, bool noSpace)
{
    if (fileKept)
        return kExportIncomplete;
    return noSpace ? kExportDiskFull : kExportNotSaved;
}

// Stems export.
inline constexpr const char* kStemsFolderExists =
    "Elige un nombre de carpeta nuevo para las pistas.";
inline constexpr const char* kStemsParentMissing = "No existe la carpeta donde crear las pistas.";
inline constexpr const char* kStemsNameTooLong =
    "Nombre demasiado largo para la carpeta de pistas.";
inline constexpr const char* kStemsCannotCreate =
    "No se pudo crear la carpeta de pistas en esa carpeta.";
// A stem that could not be completed; the folder is then not made at all.
inline constexpr const char* kStemsDiskFull =
    "No queda espacio en el disco; no se han guardado las pistas.";
inline constexpr const char* kStemsNotSaved =
    "No se completaron las pistas; no se ha guardado ninguna.";
inline constexpr const char* kStemsGuideCreate = "No se pudo escribir la guia de pistas.";
inline constexpr const char* kStemsGuideIncomplete = "No se completo la guia de exportacion.";

} // namespace msg

} // namespace morvane

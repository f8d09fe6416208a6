// Every text the editor draws on its own (the status line's texts and the DSP
// side's detail messages come from model/Messages.h). Spanish, without accents, exactly as the user sees it.
#pragma once

#include "model/Version.h"

namespace morvane::ui_text {

// The key, scale and harmony names and the knob texts of the older projects'
// values live with the model (model/KeyNames.h, model/ValueNames.h): the
// offline front end prints and reads them too.

inline constexpr const char* kTitle = "Morvane";
inline constexpr const char* kSubtitle = "CORLINDE / VOCAL LAB";
inline constexpr const char* kProductName = "CORLINDE";
inline constexpr const char* kVersionLine = MORVANE_VERSION_STRING " / BETA";

inline constexpr const char* kPageNames[3] = {"VOCES", "GRUPOS", "TONO"};

inline constexpr const char* kVariationFormat = "VARIAR / %.0f";
inline constexpr const char* kBypassed = "BYPASS";
inline constexpr const char* kActive = "ACTIVO";

inline constexpr const char* kImport = "IMPORTAR WAV";
inline constexpr const char* kGenerate = "GENERAR";
inline constexpr const char* kCancel = "CANCELAR";
inline constexpr const char* kListen = "ESCUCHAR";
inline constexpr const char* kPause = "PAUSA";
inline constexpr const char* kRewind = "INICIO";
inline constexpr const char* kExportMix = "EXPORTAR WAV";
inline constexpr const char* kExportStems = "EXPORTAR PISTAS";

inline constexpr const char* kSourceHint =
    "WAV vocal seco, 0.1-30 segundos. Preset: clic siguiente; clic derecho anterior.";
inline constexpr const char* kTimeLineFormat =
    "%.1f / %.1f s  |  Pulsa la onda para situar la escucha";

inline constexpr const char* kGroupsHeading = "GRUPOS DE CAPAS";
inline constexpr const char* kGroupsNote1 = "No son cantantes";
inline constexpr const char* kGroupsNote2 = "reales separados.";
inline constexpr const char* kGroupsMuteNote = "-60 dB = silenciar";
inline constexpr const char* kToneNote1 =
    "AUTO y LEGADO conservan el comportamiento de proyectos anteriores.";
inline constexpr const char* kToneNote2 =
    "Elige un preset nuevo para activar cantidades exactas y controles separados.";

inline constexpr const char* kChangesPending = "Cambios pendientes: genera para aplicarlos.";
inline constexpr const char* kResultReady = "Audio listo. Puedes escuchar y exportar.";

inline constexpr const char* kLoop = "REPETIR";
inline constexpr const char* kCompare = "COMPARAR ORIGINAL";
inline constexpr const char* kNoRoom = "SIN AMBIENTE";

inline constexpr const char* kFooter =
    "Escucha manual con el DAW procesando audio. Armonias diatonicas; no siguen acordes.";

// Shown after a voice is imported, until the DSP side reports something newer.
inline constexpr const char* kImportNote = "Voz importada. Elige preset y genera.";

// File dialogs.
inline constexpr const char* kExportMixName = "Morvane-Corlinde.wav";
inline constexpr const char* kExportMixTitle = "Exportar WAV";
inline constexpr const char* kExportStemsName = "Morvane-Corlinde-Capas";
inline constexpr const char* kExportStemsTitle = "Crear carpeta NUEVA para pistas alineadas";

} // namespace morvane::ui_text

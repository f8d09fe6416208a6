// Compile-time identity and framework switches of Morvane Corlinde.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Morvane"
#define DISTRHO_PLUGIN_NAME  "Morvane Corlinde"
// The LV2 URI and the CLAP id come from the build, derived from the home page setting
// (plugin/CMakeLists.txt); hosts store them in their projects.
#define DISTRHO_PLUGIN_URI     MORVANE_LV2_URI
#define DISTRHO_PLUGIN_CLAP_ID MORVANE_CLAP_ID
// Newer frameworks build the class id's last word from this; the Debian 1.6 one leaves it 0.
#define DISTRHO_PLUGIN_BRAND_ID Mrvn
#define DISTRHO_PLUGIN_UNIQUE_ID Mvc1

#define DISTRHO_PLUGIN_HAS_UI        1
#define DISTRHO_PLUGIN_IS_RT_SAFE    1
#define DISTRHO_PLUGIN_NUM_INPUTS    2
#define DISTRHO_PLUGIN_NUM_OUTPUTS   2
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_STATE    1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1
#define DISTRHO_PLUGIN_WANT_DIRECT_ACCESS 1
#define DISTRHO_PLUGIN_WANT_PARAMETER_VALUE_CHANGE_REQUEST 1
#define DISTRHO_PLUGIN_WANT_MIDI_INPUT  0
#define DISTRHO_PLUGIN_WANT_MIDI_OUTPUT 0
#define DISTRHO_PLUGIN_WANT_LATENCY     0
#define DISTRHO_PLUGIN_WANT_TIMEPOS     0
// A pitch-shifting stereo effect, in each format's words.
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Pitch Shift"
#define DISTRHO_PLUGIN_LV2_CATEGORY    "lv2:PitchPlugin"
#define DISTRHO_PLUGIN_CLAP_FEATURES   "audio-effect", "pitch-shifter", "stereo"

#define DISTRHO_UI_USE_NANOVG     1
#define DISTRHO_UI_USER_RESIZABLE 1
#define DISTRHO_UI_DEFAULT_WIDTH  760
#define DISTRHO_UI_DEFAULT_HEIGHT 634

// Compile-time identity and framework switches of Morvane Corlinde.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Morvane"
#define DISTRHO_PLUGIN_NAME  "Morvane Corlinde"
#define DISTRHO_PLUGIN_URI   "urn:morvane:corlinde"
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
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Pitch Shift"

#define DISTRHO_UI_USE_NANOVG     1
#define DISTRHO_UI_USER_RESIZABLE 1
#define DISTRHO_UI_DEFAULT_WIDTH  760
#define DISTRHO_UI_DEFAULT_HEIGHT 634

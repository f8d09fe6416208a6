# Runs inside `cmake --install`: puts the plug-ins where hosts look for them and
# the programs where shells find them.
#
#   as a user, no prefix given    ~/.vst3, ~/.lv2, ~/.clap; ~/.local/bin and
#                                 ~/.local/share/man: no root needed
#   as root, no prefix given      /usr/local/lib/vst3, lib/lv2, lib/clap; /usr/local/bin
#   a prefix (--prefix, or one    PREFIX/lib/vst3, lib/lv2, lib/clap; PREFIX/bin;
#   other than /usr/local when    PREFIX/share/man
#   configuring), or DESTDIR set
#
# DESTDIR stages a system install for a package, so it never takes the user's
# home. Root's own home is never used: no host of the user would look there.
#
# Set by install.cmake: morvane_bundles, morvane_render, morvane_standalone
# (empty without the plug-in bundles) and morvane_man_pages.

execute_process(COMMAND id -u OUTPUT_VARIABLE morvane_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(DEFINED CACHE{CMAKE_INSTALL_PREFIX} OR NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr/local"
   OR NOT "$ENV{DESTDIR}" STREQUAL "" OR morvane_uid STREQUAL "0")
  set(morvane_for_user FALSE)
  set(morvane_plugin_dir "${CMAKE_INSTALL_PREFIX}/lib/")
  set(morvane_bin_dir "${CMAKE_INSTALL_PREFIX}/bin")
  set(morvane_man_dir "${CMAKE_INSTALL_PREFIX}/share/man/man1")
else()
  if("$ENV{HOME}" STREQUAL "" OR NOT IS_DIRECTORY "$ENV{HOME}")
    message(FATAL_ERROR "No home folder to install into (HOME is not set): "
                        "give a prefix, as in cmake --install BUILD --prefix ~/.local")
  endif()
  set(morvane_for_user TRUE)
  set(morvane_plugin_dir "$ENV{HOME}/.")
  set(morvane_bin_dir "$ENV{HOME}/.local/bin")
  set(morvane_man_dir "$ENV{HOME}/.local/share/man/man1")
endif()

foreach(bundle IN LISTS morvane_bundles)
  get_filename_component(format "${bundle}" LAST_EXT)
  string(SUBSTRING "${format}" 1 -1 format)
  file(INSTALL "${bundle}" DESTINATION "${morvane_plugin_dir}${format}" USE_SOURCE_PERMISSIONS)
endforeach()
file(INSTALL "${morvane_render}" DESTINATION "${morvane_bin_dir}" USE_SOURCE_PERMISSIONS)
if(morvane_standalone)
  # A command's name: lower case, like the command line beside it.
  file(INSTALL "${morvane_standalone}" DESTINATION "${morvane_bin_dir}" RENAME morvane-corlinde
       USE_SOURCE_PERMISSIONS)
endif()
file(INSTALL ${morvane_man_pages} DESTINATION "${morvane_man_dir}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(morvane_for_user)
  string(REPLACE ":" ";" morvane_path "$ENV{PATH}")
  list(FIND morvane_path "${morvane_bin_dir}" morvane_on_path)
  if(morvane_on_path EQUAL -1)
    message(STATUS "${morvane_bin_dir} is not on your PATH: add it to use morvane-render by its name, "
                   "for example with PATH=\"$HOME/.local/bin:$PATH\" in ~/.profile")
  endif()
elseif(morvane_bundles AND NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  # The CLAP standard names only ~/.clap and /usr/lib/clap.
  message(STATUS "CLAP hosts look in ~/.clap and /usr/lib/clap: to find the CLAP plug-in in "
                 "${CMAKE_INSTALL_PREFIX}/lib/clap, add that folder to CLAP_PATH")
endif()

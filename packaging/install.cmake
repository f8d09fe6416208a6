# What `cmake --install` puts where. The plug-ins, the command line, the
# standalone and their manual pages are listed here; where they go is decided
# when installing (install-layout.cmake), so that `--prefix` given to
# `cmake --install`, DESTDIR and the user who runs it all count.
set(morvane_install_bundles "")
set(morvane_install_standalone "")
if(TARGET MorvaneCorlinde-jack)
  foreach(format vst3 lv2 clap)
    list(APPEND morvane_install_bundles "${PROJECT_BINARY_DIR}/bin/MorvaneCorlinde.${format}")
  endforeach()
  set(morvane_install_standalone "$<TARGET_FILE:MorvaneCorlinde-jack>")
endif()
set(morvane_install_man_pages "${PROJECT_SOURCE_DIR}/docs/morvane-render.1")
if(morvane_install_standalone)
  list(APPEND morvane_install_man_pages "${PROJECT_SOURCE_DIR}/docs/morvane-corlinde.1")
endif()

install(CODE "
  set(morvane_bundles \"${morvane_install_bundles}\")
  set(morvane_render \"$<TARGET_FILE:morvane-render>\")
  set(morvane_standalone \"${morvane_install_standalone}\")
  set(morvane_man_pages \"${morvane_install_man_pages}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install-layout.cmake\")
")

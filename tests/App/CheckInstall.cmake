# Installs the build into a fresh prefix and checks that every file lands in its XDG place and
# that the desktop entry and the metainfo pass their validators.
# -DBUILD_DIR=<build> -DPREFIX=<empty folder to use> -DWITH_APP=<1 when the ovra target exists>
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  bin/ovra-server
  share/applications/ovra.desktop
  share/metainfo/com.ovra.Ovra.metainfo.xml
  share/icons/hicolor/scalable/apps/ovra.svg)
if(WITH_APP)
  list(APPEND expected bin/ovra)
endif()
foreach(path IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

file(STRINGS ${PREFIX}/share/applications/ovra.desktop mime REGEX "^MimeType=")
if(NOT mime MATCHES "^MimeType=x-scheme-handler/ovra")
  message(FATAL_ERROR "the desktop entry does not handle ovra:// links: ${mime}")
endif()

# The handler cache names the app for ovra:// links.
file(STRINGS ${PREFIX}/share/applications/mimeinfo.cache handler REGEX "^x-scheme-handler/ovra=")
if(NOT handler MATCHES "ovra\\.desktop")
  message(FATAL_ERROR "ovra:// is not handled after install: ${handler}")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
foreach(check IN ITEMS
    "${DESKTOP_FILE_VALIDATE};${PREFIX}/share/applications/ovra.desktop"
    "${APPSTREAMCLI};validate;--no-net;${PREFIX}/share/metainfo/com.ovra.Ovra.metainfo.xml")
  execute_process(COMMAND ${check} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${check} failed:\n${out}")
  endif()
endforeach()

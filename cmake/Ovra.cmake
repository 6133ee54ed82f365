# Shared build rules: warnings, sanitizers, one precompiled header for Qt, and test registration.

add_library(ovra_options INTERFACE)
# -pthread everywhere (libsecret's flags add it), so the shared precompiled header stays valid.
target_compile_options(ovra_options INTERFACE -pthread -Wall -Wextra -Wno-missing-field-initializers)
target_link_options(ovra_options INTERFACE -pthread)
target_compile_definitions(ovra_options INTERFACE QT_NO_KEYWORDS)
if(OVRA_SANITIZE)
  target_compile_options(ovra_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(ovra_options INTERFACE -fsanitize=address,undefined)
endif()
if(OVRA_FUZZ)
  # Coverage for libFuzzer in every library; the fuzzer executables link its runtime. Clang 14
  # cannot emit UBSan's function-type checks inside coroutines ("difference across sections").
  target_compile_options(ovra_options INTERFACE -fsanitize=fuzzer-no-link -fno-sanitize=function)
endif()

# Every target links the same Qt modules, so the compile flags match and one
# precompiled header serves them all.
add_library(ovra_qt INTERFACE)
target_link_libraries(ovra_qt INTERFACE ovra_options
  Qt6::Core Qt6::Gui Qt6::Network Qt6::Qml Qt6::Quick Qt6::WebSockets Qt6::DBus Qt6::Concurrent
  QCoro6::Core QCoro6::Network QCoro6::WebSockets)

add_library(ovra_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
target_link_libraries(ovra_pch PUBLIC ovra_qt)
set(OVRA_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QJsonObject>
  <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QList> <QtCore/QHash> <QtCore/QVariant>
  <QtCore/QTimer> <QtCore/QUrl> <QtNetwork/QNetworkReply> <QCoro/QCoroTask> <QCoro/QCoroTimer>
  <functional> <memory> <optional> <vector> <string>)
target_precompile_headers(ovra_pch PRIVATE ${OVRA_PCH_HEADERS})

# ovra_add_library(NAME SOURCES ... [DEPS ...])
function(ovra_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ovra_qt ${ARG_DEPS})
  target_precompile_headers(${name} REUSE_FROM ovra_pch)
endfunction()

# ovra_add_test(NAME LABEL SOURCES ... [DEPS ...] [ENV ...] [PROPERTIES ...])
# One test executable; every test carries the label. Its sources are compiled together in up to
# four batches (a unity build), so the headers and templates they share are compiled once per
# batch. A file's batch follows from its name alone, so adding a file never moves another: names
# at file scope (anonymous namespaces included) must differ from those of the folder's other
# files, and a clash shows up when the new file is first built.
function(ovra_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS;ENV;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ovra_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM ovra_test_pch)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(stem ${source} NAME_WE)
    string(MD5 hash ${stem})
    string(SUBSTRING ${hash} 0 1 digit)
    math(EXPR batch "0x${digit} % 4")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP batch${batch})
  endforeach()
  # A fixture in an anonymous namespace is fine in its own file; in a batch it would warn.
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  # An empty ENVIRONMENT would take the next word as its value and the timeout would be lost.
  set(properties LABELS "${ARG_LABEL}" TIMEOUT 120 ${ARG_PROPERTIES})
  if(ARG_ENV)
    list(APPEND properties ENVIRONMENT "${ARG_ENV}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# ovra_add_qml(FILES ... [RESOURCES ...]): QML views that live next to their view model, and the
# images they show. The files are collected here and compiled into the one QML module by src/App,
# which is configured last; each view sits at the module's root under its own name, each resource
# under its path relative to the folder that adds it.
function(ovra_add_qml)
  cmake_parse_arguments(ARG "" "" "FILES;RESOURCES" ${ARGN})
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY OVRA_QML_FILES ${path})
  endforeach()
  foreach(file IN LISTS ARG_RESOURCES)
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH alias ${CMAKE_CURRENT_SOURCE_DIR} ${path})
    set_property(GLOBAL APPEND PROPERTY OVRA_QML_RESOURCES ${path})
    set_property(GLOBAL PROPERTY OVRA_QML_RESOURCE_ALIAS_${path} ${alias})
  endforeach()
endfunction()

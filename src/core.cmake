# The library sonavi_core, defined in one place: the app's build (src/CMakeLists.txt) and the
# fuzzing build (fuzz/CMakeLists.txt) both include this file, so the fuzz targets link exactly
# the sources the app does, built with the fuzzing build's flags.
file(GLOB_RECURSE SONAVI_CORE_SOURCES CONFIGURE_DEPENDS
  ${SONAVI_SRC_DIR}/store/*.cpp
  ${SONAVI_SRC_DIR}/models/*.cpp
  ${SONAVI_SRC_DIR}/services/*.cpp
  ${SONAVI_SRC_DIR}/utils/*.cpp
  ${SONAVI_SRC_DIR}/providers/*.cpp
  ${SONAVI_SRC_DIR}/startup/*.cpp
  ${SONAVI_SRC_DIR}/platform/*.cpp)
file(GLOB_RECURSE SONAVI_CORE_HEADERS CONFIGURE_DEPENDS
  ${SONAVI_SRC_DIR}/store/*.h
  ${SONAVI_SRC_DIR}/models/*.h
  ${SONAVI_SRC_DIR}/services/*.h
  ${SONAVI_SRC_DIR}/utils/*.h
  ${SONAVI_SRC_DIR}/providers/*.h
  ${SONAVI_SRC_DIR}/startup/*.h
  ${SONAVI_SRC_DIR}/platform/*.h)
# Qt Multimedia links Qt Gui: its implementations live in sonavi_voice below.
list(FILTER SONAVI_CORE_SOURCES EXCLUDE REGEX "/platform/voice/")
list(FILTER SONAVI_CORE_HEADERS EXCLUDE REGEX "/platform/voice/")
# Each OS compiles only its own platform folder.
if(WIN32)
  list(FILTER SONAVI_CORE_SOURCES EXCLUDE REGEX "/platform/linux/")
else()
  list(FILTER SONAVI_CORE_SOURCES EXCLUDE REGEX "/platform/windows/")
endif()

add_library(sonavi_core STATIC ${SONAVI_CORE_SOURCES} ${SONAVI_CORE_HEADERS})
target_include_directories(sonavi_core PUBLIC ${SONAVI_SRC_DIR})
target_compile_options(sonavi_core PRIVATE ${SONAVI_WARNINGS})
target_compile_definitions(sonavi_core PUBLIC
  SONAVI_VERSION="${PROJECT_VERSION}"
  SONAVI_WEBSITE="${SONAVI_WEBSITE}"
  SONAVI_SUPPORT_EMAIL="${SONAVI_SUPPORT_EMAIL}"
  SONAVI_SERVICE_URL="${SONAVI_SERVICE_URL}")
target_link_libraries(sonavi_core PUBLIC
  Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network
  nlohmann_json::nlohmann_json ZLIB::ZLIB SQLite::SQLite3 PkgConfig::SODIUM)
# libmpv's headers only: the library itself is loaded when the first player
# is used (platform/mpv_library.cpp).
target_include_directories(sonavi_core PUBLIC $<TARGET_PROPERTY:PkgConfig::MPV,INTERFACE_INCLUDE_DIRECTORIES>)
if(WIN32)
  target_link_libraries(sonavi_core PUBLIC crypt32)
else()
  target_link_libraries(sonavi_core PUBLIC Qt6::DBus qt6keychain)
endif()

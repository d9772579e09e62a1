# Values fixed when the program is built: shown in the about box and the greeting,
# written into the settings file. Change them here and nowhere else.
set(KV_MAKER_NAME     "Kronvel team")
set(KV_MAKER_TOWN     "Vologda")
set(KV_MAKER_REGION   "Vologda region")
set(KV_MAKER_YEARS    "2001-2026")
# What a distributor sets (cmake -DKRONVEL_HOMEPAGE=... , or KRONVEL_CMAKE_FLAGS for
# dpkg-buildpackage): each is written in one place, here, and read everywhere else.
set(KRONVEL_HOMEPAGE "" CACHE STRING
    "The program's home page (http://... or https://...): the package's Homepage, the copyright \
file's Source and the about box's link; empty leaves them out")
set(KRONVEL_APP_ID "org.example.kronvel" CACHE STRING
    "The desktop entry's and the AppStream metadata's id (reverse domain name)")
set(KRONVEL_MAINTAINER "Kronvel team <kronvel@example.org>" CACHE STRING
    "The package's maintainer, as \"Name <e-mail>\"")
if(KRONVEL_HOMEPAGE AND NOT KRONVEL_HOMEPAGE MATCHES "^https?://[^ ]+$")
    message(FATAL_ERROR "KRONVEL_HOMEPAGE must start with http:// or https://: ${KRONVEL_HOMEPAGE}")
endif()
if(NOT KRONVEL_MAINTAINER MATCHES "^[^<>]+ <([^<> ]+@[^<> ]+)>$")
    message(FATAL_ERROR "KRONVEL_MAINTAINER must read \"Name <e-mail>\": ${KRONVEL_MAINTAINER}")
endif()
set(KV_MAKER_EMAIL "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^https?://" "" KV_MAKER_WEB "${KRONVEL_HOMEPAGE}")  # the address shown
set(KV_BIRTHDAY_DAY   17)
set(KV_BIRTHDAY_MONTH 7)

set(KV_BUILD_VALUE_DEFINES
    "KV_VERSION=\"${PROJECT_VERSION}\""
    "KV_MAKER_NAME=\"${KV_MAKER_NAME}\""
    "KV_MAKER_TOWN=\"${KV_MAKER_TOWN}\""
    "KV_MAKER_REGION=\"${KV_MAKER_REGION}\""
    "KV_MAKER_YEARS=\"${KV_MAKER_YEARS}\""
    "KV_MAKER_WEB=\"${KV_MAKER_WEB}\""
    "KV_MAKER_EMAIL=\"${KV_MAKER_EMAIL}\""
    "KV_HOMEPAGE=\"${KRONVEL_HOMEPAGE}\""
    "KV_APP_ID=\"${KRONVEL_APP_ID}\""
    "KV_BIRTHDAY_DAY=${KV_BIRTHDAY_DAY}"
    "KV_BIRTHDAY_MONTH=${KV_BIRTHDAY_MONTH}")

set(KV_LOGIC_LIBS "")

# kv_logic_library(<target> <folder under src> [deps...]): a static library of the folder's
# .cpp files, without its ui/ subfolder.
# kv_platform_sources(<list variable>): keeps the system's files of each concern (*_posix.cpp on
# Linux, *_win.cpp on Windows) and drops the other system's.
function(kv_platform_sources var)
    set(list ${${var}})
    if(WIN32)
        list(FILTER list EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER list EXCLUDE REGEX "_win\\.cpp$")
    endif()
    set(${var} ${list} PARENT_SCOPE)
endfunction()

function(kv_logic_library target folder)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    kv_platform_sources(sources)
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
        target_compile_definitions(${target} PUBLIC ${KV_BUILD_VALUE_DEFINES})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
        target_compile_definitions(${target} INTERFACE ${KV_BUILD_VALUE_DEFINES})
    endif()
    if(ARGN)
        if(sources)
            target_link_libraries(${target} PUBLIC ${ARGN})
        else()
            target_link_libraries(${target} INTERFACE ${ARGN})
        endif()
    endif()
    set(KV_LOGIC_LIBS ${KV_LOGIC_LIBS} ${target} PARENT_SCOPE)
endfunction()

# kv_test(<name> <folder under tests> <libs...>): one GoogleTest program per folder. Window test
# folders (ending in /ui) get a main() that creates the QApplication (tests/ui_main.cpp): test
# files there must not define main() or create a QApplication of their own.
function(kv_test name folder)
    # The Windows build has the test programs whose logic has its Windows files so far.
    if(WIN32 AND NOT folder IN_LIST KV_WINDOWS_TEST_FOLDERS)
        return()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
    # Tests of one system only: *_posix_test.cpp and *_win_test.cpp.
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix_test\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_win_test\\.cpp$")
    endif()
    if(NOT sources)
        return()
    endif()
    if(folder MATCHES "/ui$")
        add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/ui_main.cpp)
        target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest)
    else()
        add_executable(${name} ${sources})
        target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE KV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
    add_test(NAME ${name} COMMAND ${name})
    # Each program's report lists its skipped cases with their reasons (scripts/skipped). Under
    # Wine the build tree is on drive Z:, which Wine gives to the root of the file system.
    set(results ${CMAKE_BINARY_DIR}/test-results)
    if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
        set(results Z:${results})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;GTEST_OUTPUT=xml:${results}/${name}.xml")
endfunction()

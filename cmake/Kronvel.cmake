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

# Every library sees only its own headers and those of the libraries it links: its include
# root in the build tree holds a link to each header of its folder (src/<folder>/*.h, under the
# same name), and it is the only folder the library adds to the include path of its own code and
# of what links it. A library that includes a header of a library above it (or of one it does
# not link) therefore fails to build. The tests and benchmarks see all of src/.
# kv_include_root(<target> <folder under src> <PUBLIC|INTERFACE>)
function(kv_include_root target folder scope)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
    # Links of headers that are gone go with them.
    file(GLOB_RECURSE links LIST_DIRECTORIES false ${root}/*)
    foreach(link ${links})
        file(RELATIVE_PATH name ${root} ${link})
        if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/${name} OR NOT name MATCHES "^${folder}/[^/]+$")
            file(REMOVE ${link})
        endif()
    endforeach()
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        set(link ${root}/${folder}/${name})
        if(IS_SYMLINK ${link})
            file(READ_SYMLINK ${link} target_now)
            if(target_now STREQUAL header)
                continue()
            endif()
            file(REMOVE ${link})
        endif()
        file(CREATE_LINK ${header} ${link} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} ${root})
endfunction()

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
        set(scope PUBLIC)
        add_library(${target} STATIC ${sources})
    else()
        set(scope INTERFACE)
        add_library(${target} INTERFACE)
    endif()
    kv_include_root(${target} ${folder} ${scope})
    target_compile_definitions(${target} ${scope} ${KV_BUILD_VALUE_DEFINES})
    if(ARGN)
        target_link_libraries(${target} ${scope} ${ARGN})
    endif()
    set(KV_LOGIC_LIBS ${KV_LOGIC_LIBS} ${target} PARENT_SCOPE)
    set_property(GLOBAL APPEND PROPERTY KV_LAYERED_FOLDERS ${folder})
endfunction()

# kv_ui_library(<target> <folder under src, ending in /ui> [deps...]): a static library of the
# folder's window code (.cpp, .h for moc, .qrc), over the libraries given.
function(kv_ui_library target folder)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp
         ${CMAKE_SOURCE_DIR}/src/${folder}/*.h ${CMAKE_SOURCE_DIR}/src/${folder}/*.qrc)
    list(FILTER sources EXCLUDE REGEX "/src/app/ui/main\\.cpp$")
    kv_platform_sources(sources)
    add_library(${target} STATIC ${sources})
    kv_include_root(${target} ${folder} PUBLIC)
    target_compile_definitions(${target} PUBLIC ${KV_BUILD_VALUE_DEFINES})
    target_link_libraries(${target} PUBLIC ${ARGN})
    set_property(GLOBAL APPEND PROPERTY KV_LAYERED_FOLDERS ${folder})
endfunction()

# Fails the configuration when a folder of src/ with code is in no library (its code would
# build nowhere, or outside the layers); src/cli and src/xlsx/module are the programs' own.
function(kv_check_layered_folders)
    get_property(layered GLOBAL PROPERTY KV_LAYERED_FOLDERS)
    file(GLOB_RECURSE code RELATIVE ${CMAKE_SOURCE_DIR}/src CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
    foreach(file ${code})
        get_filename_component(folder ${file} DIRECTORY)
        if(NOT folder IN_LIST layered AND NOT folder MATCHES "^(cli|xlsx/module)$"
           AND NOT (folder MATCHES "/ui$" AND NOT KRONVEL_BUILD_UI))
            message(FATAL_ERROR "src/${file} is in no library: give src/${folder} one "
                                "(kv_logic_library or kv_ui_library) in CMakeLists.txt")
        endif()
    endforeach()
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

# What `cmake --install` puts where (GNUInstallDirs), and the Debian package that CPack builds
# from it (scripts/package). The files of the desktop live in packaging/.

set(KV_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(KV_APP_ID "org.example.kronvel")  # the desktop entry's and the metadata's name

# Installing does not build the tests and benchmarks first: scripts/package builds what it needs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS kronvel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(KV_INSTALLED_BINARIES ${CMAKE_INSTALL_BINDIR}/kronvel-cli)
if(KRONVEL_BUILD_UI)
    install(TARGETS kronvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(TARGETS kronvel_xlsx LIBRARY DESTINATION ${KV_INSTALL_MODULEDIR})
    list(APPEND KV_INSTALLED_BINARIES ${CMAKE_INSTALL_BINDIR}/kronvel
         ${KV_INSTALL_MODULEDIR}/libkronvel_xlsx.so)
    install(FILES ${KV_PACKAGING}/${KV_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${KV_PACKAGING}/${KV_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${KV_PACKAGING}/icons/kronvel.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 16 24 32 48 64 128 256)
        install(FILES ${KV_PACKAGING}/icons/kronvel-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME kronvel.png)
    endforeach()
endif()

# Completion of kronvel-cli's commands, options and files in bash.
install(FILES ${KV_PACKAGING}/completion/kronvel-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# A stripped install (cmake --install --strip, and the package) also drops the compiler's
# version notes (.comment), as Debian's own strip does.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(file ${KV_INSTALLED_BINARIES})
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
                            RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR \"objcopy failed on \${file}\")
            endif()
        endforeach()
    endif()")

# Manual pages and the changelog are installed compressed, as Debian wants them.
set(KV_MAN_PAGES kronvel-cli.1)
if(KRONVEL_BUILD_UI)
    list(APPEND KV_MAN_PAGES kronvel.1)
endif()
set(KV_COMPRESSED "")
foreach(page ${KV_MAN_PAGES} changelog)
    if(page STREQUAL "changelog")
        set(source ${KV_PACKAGING}/changelog)
        set(output ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
    else()
        set(source ${KV_PACKAGING}/man/${page})
        set(output ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
    endif()
    string(REGEX REPLACE "\\.gz$" "" plain ${output})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
        COMMAND gzip -9 -n -f ${plain}
        DEPENDS ${source} VERBATIM)
    list(APPEND KV_COMPRESSED ${output})
endforeach()
add_custom_target(kronvel_docs ALL DEPENDS ${KV_COMPRESSED})
foreach(page ${KV_MAN_PAGES})
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${KV_PACKAGING}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kronvel)

# ---- the Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kronvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${KV_MAKER_NAME}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kronvel_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KV_MAKER_NAME} <${KV_MAKER_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://${KV_MAKER_WEB}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Added to what the libraries need: Qt's own texts (file dialogs, standard buttons) are Russian
# only with its translations.
if(KRONVEL_BUILD_UI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
endif()
# No maintainer scripts: CPack's ldconfig calls are taken out again (the module is private).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebNoScripts.cmake)
# The control file takes one description: the summary line, then English and Russian paragraphs.
file(READ ${KV_PACKAGING}/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
include(CPack)

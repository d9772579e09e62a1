# What `cmake --install` puts where (GNUInstallDirs); the Debian package (debian/, built by
# scripts/package) installs the same files. The files of the desktop live in packaging/.

set(KV_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
# The files that name the build values (Kronvel.cmake) are made from templates; a field whose
# value is unset is left out.
set(KV_GENERATED_PACKAGING ${CMAKE_BINARY_DIR}/packaging)
set(KV_METAINFO_URL "")
set(KV_COPYRIGHT_SOURCE "")
if(KRONVEL_HOMEPAGE)
    set(KV_METAINFO_URL "\n  <url type=\"homepage\">${KRONVEL_HOMEPAGE}</url>")
    set(KV_COPYRIGHT_SOURCE "Source: ${KRONVEL_HOMEPAGE}\n")
endif()
configure_file(${KV_PACKAGING}/kronvel.desktop.in
               ${KV_GENERATED_PACKAGING}/${KRONVEL_APP_ID}.desktop COPYONLY)
configure_file(${KV_PACKAGING}/kronvel.metainfo.xml.in
               ${KV_GENERATED_PACKAGING}/${KRONVEL_APP_ID}.metainfo.xml @ONLY)
configure_file(${KV_PACKAGING}/copyright.in ${KV_GENERATED_PACKAGING}/copyright @ONLY)

# Installing does not build the tests and benchmarks first: scripts/package builds what it needs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS kronvel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(KV_INSTALLED_BINARIES ${CMAKE_INSTALL_BINDIR}/kronvel-cli)
if(KRONVEL_BUILD_UI)
    install(TARGETS kronvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(TARGETS kronvel_xlsx LIBRARY DESTINATION ${KV_INSTALL_MODULEDIR})
    list(APPEND KV_INSTALLED_BINARIES ${CMAKE_INSTALL_BINDIR}/kronvel
         ${KV_INSTALL_MODULEDIR}/libkronvel_xlsx.so)
    install(FILES ${KV_GENERATED_PACKAGING}/${KRONVEL_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${KV_GENERATED_PACKAGING}/${KRONVEL_APP_ID}.metainfo.xml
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
        set(source ${CMAKE_SOURCE_DIR}/debian/changelog)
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
# The Russian manual pages: translations of the English ones through po/man/ru.po (po4a).
if(NOT WIN32)
    find_program(KV_PO4A_TRANSLATE po4a-translate REQUIRED)
    set(KV_MAN_PO ${CMAKE_SOURCE_DIR}/po/man/ru.po)
    foreach(page ${KV_MAN_PAGES})
        set(plain ${CMAKE_BINARY_DIR}/packaging/ru/${page})
        add_custom_command(OUTPUT ${plain}.gz
            COMMAND ${CMAKE_COMMAND} -DPO4A=${KV_PO4A_TRANSLATE} -DMASTER=${KV_PACKAGING}/man/${page}
                    -DPO=${KV_MAN_PO} -DOUT=${plain} -P ${CMAKE_SOURCE_DIR}/cmake/ManTranslation.cmake
            COMMAND gzip -9 -n -f ${plain}
            DEPENDS ${KV_PACKAGING}/man/${page} ${KV_MAN_PO}
                    ${CMAKE_SOURCE_DIR}/cmake/ManTranslation.cmake
            VERBATIM)
        list(APPEND KV_COMPRESSED ${plain}.gz)
        install(FILES ${plain}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
    endforeach()
endif()
add_custom_target(kronvel_docs ALL DEPENDS ${KV_COMPRESSED})
foreach(page ${KV_MAN_PAGES})
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${KV_GENERATED_PACKAGING}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kronvel)

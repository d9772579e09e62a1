# Run by CPack after it has built the Debian package (CPACK_POST_BUILD_SCRIPTS): takes out the
# maintainer scripts that CPack writes for any shared object under /usr/lib, which only call
# ldconfig. The one shared object of the package is the programs' private module in
# lib/kronvel, found relative to the program and never through the linker's cache, so the
# package needs no maintainer scripts at all.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-deb could not unpack ${deb}")
    endif()
    if(EXISTS "${tree}/DEBIAN/postinst" OR EXISTS "${tree}/DEBIAN/postrm")
        file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
        execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${deb}"
                        OUTPUT_QUIET RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "dpkg-deb could not pack ${deb} again")
        endif()
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()

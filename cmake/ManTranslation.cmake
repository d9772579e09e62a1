# cmake -DPO4A=... -DMASTER=page.1 -DPO=ru.po -DOUT=ru/page.1 -P ManTranslation.cmake
# The translated manual page, or a failed build when the translation lacks a current
# paragraph: po4a-translate then writes nothing (and says how much is translated).
file(REMOVE "${OUT}")
execute_process(COMMAND "${PO4A}" -f man -m "${MASTER}" -M UTF-8 -p "${PO}" -l "${OUT}"
                        -L UTF-8 -k 100
                RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
string(REGEX REPLACE "[^\n]*deprecated[^\n]*\n?" "" said "${said}")
if(failed OR NOT EXISTS "${OUT}")
    message(FATAL_ERROR "${MASTER}: the translation ${PO} is not complete and current:\n${said}"
                        "Run scripts/man-po and translate what it marks.")
endif()

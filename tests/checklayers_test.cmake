# Feeds cmake/CheckLayers.cmake small trees, each with one kind of wrong include, and sees each refused
# with the file and the include named; a clean tree passes. Run as a test:
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK=<empty folder> -P checklayers_test.cmake

cmake_minimum_required(VERSION 3.22)

set(failures "")

# A tree that keeps every rule: each later case is this tree plus one file.
function(write_clean_tree root)
    file(REMOVE_RECURSE "${root}")
    file(WRITE "${root}/src/engine/base/sql.h" "#pragma once\n#include <QString>\n")
    file(WRITE "${root}/src/engine/base/sql.cpp" "#include \"engine/base/sql.h\"\n#include <QSqlQuery>\n")
    file(WRITE "${root}/src/engine/schema/records.h" "#pragma once\n#include \"engine/base/sql.h\"\n")
    file(WRITE "${root}/src/engine/schema/records.cpp"
         "#include \"engine/schema/records.h\"\n\n#include <engine/base/sql.h>\n")
    file(WRITE "${root}/src/engine/desk/handover.h" "#pragma once\n#include \"engine/schema/records.h\"\n")
    file(WRITE "${root}/src/engine/desk/receipt.h" "#pragma once\n#include \"engine/desk/handover.h\"\n")
    file(WRITE "${root}/src/ui/widgets/nicedialog.h" "#pragma once\n#include \"engine/base/sql.h\"\n#include <QDialog>\n")
    file(WRITE "${root}/src/ui/modules/modulepage.cpp"
         "#include \"ui/modules/modulepage.h\"\n#include \"ui/widgets/nicedialog.h\"\n#include \"engine/desk/receipt.h\"\n")
    file(WRITE "${root}/src/ui/modules/modulepage.h" "#pragma once\n#include <QWidget>\n")
    file(WRITE "${root}/src/ui/reports/reportpage.h" "#pragma once\n#include <QWidget>\n")
    file(WRITE "${root}/src/ui/shell/mainwindow.cpp"
         "#include \"ui/modules/modulepage.h\"\n#include \"ui/reports/reportpage.h\"\n#include \"moc_mainwindow.moc\"\n")
    file(WRITE "${root}/src/main.cpp" "#include \"ui/shell/mainwindow.h\"\n#include <QApplication>\n")
    file(WRITE "${root}/tests/EngineTests.cmake" "set(ENGINE_TESTS test_sql)\nset(GENERATOR_TESTS \"\")\n")
    file(WRITE "${root}/tests/enginetestutil.h" "#pragma once\n#include \"engine/base/sql.h\"\n")
    file(WRITE "${root}/tests/test_sql.cpp" "#include \"tests/enginetestutil.h\"\n#include <QtTest>\n")
    file(WRITE "${root}/tests/test_page.cpp" "#include \"tests/testutil.h\"\n#include \"ui/modules/modulepage.h\"\n")
endfunction()

function(run_check root out_result out_text)
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${root} -P "${CHECK}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${out_result} "${result}" PARENT_SCOPE)
    set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

# A clean tree passes.
write_clean_tree("${WORK}/clean")
run_check("${WORK}/clean" result text)
if(NOT result EQUAL 0)
    list(APPEND failures "clean tree refused:\n${text}")
endif()

# One case: `file` (below src, or a tests/ file) holding `line`, refused with the file and each of `expected` in the output.
function(expect_refusal name file line)
    set(root "${WORK}/${name}")
    write_clean_tree("${root}")
    if(file MATCHES "^tests/")
        file(APPEND "${root}/${file}" "${line}\n")
    else()
        file(APPEND "${root}/src/${file}" "${line}\n")
    endif()
    run_check("${root}" result text)
    if(result EQUAL 0)
        set(failures "${failures};${name}: passed, but ${file} holds ${line}" PARENT_SCOPE)
        return()
    endif()
    foreach(needle IN ITEMS "${file}" ${ARGN})
        string(FIND "${text}" "${needle}" at)
        if(at EQUAL -1)
            set(failures "${failures};${name}: refused without naming ${needle}:\n${text}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

expect_refusal(engine_upward engine/base/sql.cpp "#include \"engine/desk/handover.h\"" "engine/desk/handover.h")
expect_refusal(engine_upward_angle engine/schema/records.cpp "#include <engine/desk/receipt.h>" "engine/desk/receipt.h")
expect_refusal(engine_unknown_folder engine/base/sql.cpp "#include \"engine/sql.h\"" "engine/sql.h")
expect_refusal(engine_folder_outside_order engine/extras/thing.h "#pragma once" "engine/extras")
expect_refusal(engine_includes_window engine/schema/records.cpp "#include \"ui/widgets/nicedialog.h\""
               "ui/widgets/nicedialog.h")
expect_refusal(engine_window_header engine/desk/handover.h "#include <QWidget>" "<QWidget>")
expect_refusal(engine_window_module engine/desk/handover.h "#include <QtWidgets/QLabel>" "QtWidgets/QLabel")
expect_refusal(page_includes_page ui/modules/modulepage.cpp "#include \"ui/reports/reportpage.h\""
               "ui/reports/reportpage.h")
expect_refusal(page_includes_page_angle ui/modules/modulepage.h "#include <ui/reports/reportpage.h>"
               "ui/reports/reportpage.h")
expect_refusal(widget_includes_page ui/widgets/nicedialog.h "#include \"ui/modules/modulepage.h\""
               "ui/modules/modulepage.h")
expect_refusal(page_includes_shell ui/reports/reportpage.h "#include <ui/shell/mainwindow.h>" "ui/shell/mainwindow.h")
expect_refusal(main_includes_page main.cpp "#include \"ui/modules/modulepage.h\"" "ui/modules/modulepage.h")
expect_refusal(engine_test_includes_window tests/test_sql.cpp "#include \"ui/widgets/nicedialog.h\""
               "ui/widgets/nicedialog.h")
# A circle inside one folder: every arrow points at the same folder, only the circle is wrong.
expect_refusal(engine_circle engine/desk/handover.h "#include \"engine/desk/receipt.h\"" "engine/desk/receipt.h"
               "include circle")

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
message(STATUS "layer check: every wrong include refused, the clean tree passes")

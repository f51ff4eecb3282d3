# Feeds cmake/CheckSchemaReads.cmake small trees and sees a schema member read outside the reader refused
# with the file and the member named, and the reader itself, rows' columns and the allowed reads pass.
#   cmake -DCHECK=<CheckSchemaReads.cmake> -DWORK=<empty folder> -P checkschemareads_test.cmake

cmake_minimum_required(VERSION 3.22)

set(failures "")

function(write_tree root extra_file extra_line)
    file(REMOVE_RECURSE "${root}")
    file(WRITE "${root}/src/engine/schema/schemareader.cpp"
         "f.key = S(o.value(QStringLiteral(\"k\")));\nf.ref = o.value(QLatin1String(\"ref\"));\n")
    file(WRITE "${root}/src/engine/lists/modulequery.cpp"
         "const int id = row.value(QStringLiteral(\"id\")).toInt();\nconst QString s = S(row.value(QStringLiteral(\"f_k\")));\n")
    file(WRITE "${root}/src/engine/desk/dayclose.cpp" "const int count = int(rows.first().value(QStringLiteral(\"n\")).toDouble());\n")
    if(extra_file)
        file(APPEND "${root}/${extra_file}" "${extra_line}\n")
    endif()
endfunction()

function(run_check root out_result out_text)
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${root} -P "${CHECK}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${out_result} "${result}" PARENT_SCOPE)
    set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

write_tree("${WORK}/clean" "" "")
run_check("${WORK}/clean" result text)
if(NOT result EQUAL 0)
    list(APPEND failures "clean tree refused:\n${text}")
endif()

function(expect_refusal name file line member)
    write_tree("${WORK}/${name}" "${file}" "${line}")
    run_check("${WORK}/${name}" result text)
    if(result EQUAL 0)
        list(APPEND failures "${name}: not refused")
    elseif(NOT text MATCHES "${file}" OR NOT text MATCHES "\"${member}\"")
        list(APPEND failures "${name}: refusal does not name ${file} and \"${member}\":\n${text}")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect_refusal(key "src/engine/desk/receipt.cpp" "if (S(f.value(QStringLiteral(\"k\"))) == key)" k)
expect_refusal(type "src/ui/modules/formdialog.cpp" "const QString t = S(field.value(QStringLiteral(\"t\")));" t)
expect_refusal(flag "src/engine/schema/records.cpp" "if (isFlag(field.value(QLatin1String(\"ro\"))))" ro)
expect_refusal(member "src/engine/import/csvimport.cpp" "if (module.contains(QStringLiteral(\"money_lock\")))" money_lock)
expect_refusal(caption "src/ui/shell/dashboard.cpp" "label = S(card.value(QStringLiteral(\"n\")));" n)

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()

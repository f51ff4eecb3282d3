# Fails when a source file outside the schema reader reads one of the schema's own members from a JSON
# object: `.value(QStringLiteral("k"))`, `.contains(QLatin1String("ref"))` and the like. The schema is read
# once, by src/engine/schema/schemareader.cpp, into definitions; everything else asks those.
# Run as a test: cmake -DSOURCE_DIR=<tree> -P CheckSchemaReads.cmake
#
# Names that also name a column, a row's alias or other stored JSON ("id", "name", "sql", "type", "status",
# "order", "where", ...) are left out, so that a query's row is never taken for a schema object.

cmake_minimum_required(VERSION 3.22)

set(members
    k t n w opts req uniq hide sum auto def filter2 editable ro placeholder calc link ref sum_by fields list search
    actions formNote day_lock receipt settle money_lock opening_ledger append_only write no_negative delete_lock
    params need_sel confirm run op info vars checks admin log pay msgs cols color room_board modules reports cards
    charts todos groups app mod show fill clocks techs commission rules plus minus prefer over button hand
    times_cards templates ledger jobs cashflow label title slogan edition vendor theme version shop tel desc hint
    note)
list(JOIN members "|" alternatives)
set(pattern "(\\.value|\\.contains|\\[)\\((QStringLiteral|QLatin1String)\\(\"(${alternatives})\"\\)\\)")

# Reads of the same names that are no schema object's, each with why.
set(allowed
    # appInfo(): the accessor of SCHEMA()'s app object, in the base below the reader
    "src/engine/base/globals.cpp:app"
    # the COUNT(*) column of a list's figures and of the day's handovers
    "src/ui/modules/modulepage.cpp:n"
    "src/engine/desk/dayclose.cpp:n"
    # a handover's stored figures
    "src/engine/desk/handover.cpp:pay")

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
list(SORT sources)
set(violations "")
foreach(rel IN LISTS sources)
    if(rel STREQUAL "src/engine/schema/schemareader.cpp")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${rel}" lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
        string(REGEX MATCHALL "${pattern}" reads "${line}")
        foreach(read IN LISTS reads)
            string(REGEX REPLACE "${pattern}" "\\3" member "${read}")
            if(NOT "${rel}:${member}" IN_LIST allowed)
                string(STRIP "${line}" shown)
                string(APPEND violations "${rel}: reads the schema member \"${member}\" outside the schema reader: ${shown}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "Schema members read outside src/engine/schema/schemareader.cpp:\n${violations}")
endif()

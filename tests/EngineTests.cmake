# The engine tests: they test src/engine alone, link the engine library and no windows, include no ui/
# header and take their helpers from tests/enginetestutil.h. The layer check (cmake/CheckLayers.cmake)
# holds them to it. Every other tests/test_*.cpp is a window test and links the whole window stack.
set(ENGINE_TESTS
    test_accesspaths
    test_adminwrites
    test_accounts
    test_autobackup
    test_autocode
    test_balancelock
    test_bill
    test_billmigration
    test_billmoney
    test_billrandom
    test_bookings
    test_clock
    test_clockalert
    test_commission
    test_content
    test_csvbounds
    test_database
    test_dayendsheet
    test_democoherence
    test_demodata
    test_discountrule
    test_escpos
    test_icon
    test_install
    test_lineclocks
    test_keptfigures
    test_keptoverview
    test_modulequery
    test_monthstatement
    test_tablepieces
    test_money
    test_outcomes
    test_overview
    test_passwordhash
    test_points
    test_queueledger
    test_reconnect
    test_records
    test_ruleimport
    test_redteam
    test_redteam2_numbers
    test_redteam2_onaccount
    test_redteam2_random
    test_reportresult
    test_schemareader
    test_server
    test_serviceclock
    test_cardsale
    test_cardsalerandom
    test_memberview
    test_sellcard
    test_sql
    test_terminals
    test_startupend
    test_startupprogress
    test_statementvars
    test_statuscolor
    test_stockledger
    test_topupbonus
    test_valuetext
    test_windows
    test_xlsxexport)
# Engine tests that check committed resources against their generating code in tools/ (which links the
# engine alone) and so may include tools/ headers too.
set(GENERATOR_TESTS
    test_democoherence
    test_demodata
    test_icon)

# The engine tests that run once more on a PostgreSQL server when one is given (tests/CMakeLists.txt); the
# others still hold statements the server reads differently.
set(SERVER_TESTS
    test_autocode
    test_bill
    test_clock
    test_escpos
    test_modulequery
    test_passwordhash
    test_reconnect
    test_records
    test_server
    test_statementvars
    test_statuscolor
    test_terminals)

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
    test_billdraft
    test_billmigration
    test_billmoney
    test_billrandom
    test_billscale
    test_bothdatabases
    test_bookings
    test_clock
    test_checkoutplans
    test_clockalert
    test_commission
    test_content
    test_csvbounds
    test_database
    test_dayendreversals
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
    test_sheetlimit
    test_money
    test_outcomes
    test_overview
    test_passwordhash
    test_points
    test_pointsexpiry
    test_queueledger
    test_reconnect
    test_records
    test_ruleimport
    test_redteam
    test_refundbend
    test_redteam2_numbers
    test_redteam2_onaccount
    test_redteam2_random
    test_reportresult
    test_schemareader
    test_server
    test_serverdialect
    test_serviceclock
    test_cardlink
    test_cardsale
    test_cardsalerandom
    test_memberview
    test_sellcard
    test_shopcopy
    test_shopsettings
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
    test_xlsxexport
    test_xlsxfolders)
# Engine tests that check committed resources against their generating code in tools/ (which links the
# engine alone) and so may include tools/ headers too.
set(GENERATOR_TESTS
    test_democoherence
    test_demodata
    test_icon)

# Every engine test that touches a database runs once more on a PostgreSQL server when one is given
# (tests/CMakeLists.txt); a check that holds for the file alone skips there, saying why.
set(SERVER_TESTS ${ENGINE_TESTS})
list(REMOVE_ITEM SERVER_TESTS test_icon test_install test_valuetext)
# Still reading differently on a server: a long text in a sorted list column outgrows the server's index row
# (csvbounds), a real's text in a test's own statement (monthstatement), pieces read by place (tablepieces).
list(REMOVE_ITEM SERVER_TESTS test_csvbounds test_monthstatement test_tablepieces)
# File-only by what they check: SQLite's own query plans (checkoutplans); ids going on after rows inserted with
# ids of their own, which a server's identity column does not follow (billscale).
list(REMOVE_ITEM SERVER_TESTS test_checkoutplans test_billscale)

# The engine's folders, lowest first: a unit in one includes only its own folder and the folders before it
# (cmake/CheckLayers.cmake checks it; ARCHITECTURE.md says what each holds).
set(ENGINE_FOLDERS base accounts schema output datafile lists import bill members desk bookings startup)

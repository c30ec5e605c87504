# Project-wide compile options and the helpers every subsystem uses.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  # SQLite from Debian's source package, compiled once into a cached static library.
  set(POND_SQLITE_DIR "${POND_CACHE_DIR}/sqlite")
  if(NOT EXISTS "${POND_SQLITE_DIR}/sqlite3.c")
    message(FATAL_ERROR "SQLite amalgamation missing in ${POND_SQLITE_DIR}: run scripts/setup.sh")
  endif()
  add_library(pond_sqlite STATIC "${POND_SQLITE_DIR}/sqlite3.c")
  target_include_directories(pond_sqlite SYSTEM PUBLIC "${POND_SQLITE_DIR}")
  target_compile_options(pond_sqlite PRIVATE -O2 -w)
  # SQLITE_WIN32_NO_OVERLAPPED: a page is read and written at a file position set beforehand, not
  # through an OVERLAPPED offset. Under Wine every read or write given an OVERLAPPED also asks the
  # wineserver whether the handle has a completion port: a round trip per page, which made a push
  # of 40,000 items take 14 s where it takes 0.9 s without. Under Windows it is one more call per
  # page, small beside the read or write itself.
  target_compile_definitions(pond_sqlite PUBLIC SQLITE_THREADSAFE=0 SQLITE_DEFAULT_MEMSTATUS=0
                             SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_WAL_SYNCHRONOUS=1 SQLITE_WIN32_NO_OVERLAPPED)
  add_library(SQLite::SQLite3 ALIAS pond_sqlite)

  # minizip's reader from Debian's source package, over MinGW's zlib.
  set(POND_MINIZIP_DIR "${POND_CACHE_DIR}/minizip")
  add_library(pond_minizip STATIC "${POND_MINIZIP_DIR}/unzip.c" "${POND_MINIZIP_DIR}/zip.c" "${POND_MINIZIP_DIR}/ioapi.c"
              "${POND_MINIZIP_DIR}/iowin32.c")
  target_include_directories(pond_minizip SYSTEM PUBLIC "${POND_MINIZIP_DIR}")
  target_compile_options(pond_minizip PRIVATE -O2 -w)
  target_link_libraries(pond_minizip PUBLIC z)
else()
  option(POND_SANITIZE "Build the native tree with AddressSanitizer and UBSan" ON)
  if(POND_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
  find_package(SQLite3 REQUIRED)
endif()

# pond_add_test(NAME SOURCES src... LIBS lib... [WINE_SERIAL])
# A GoogleTest executable whose cases become ctest tests. In the Windows tree they run through Wine
# (the test script provides the Xvfb session and the wineserver). WINE_SERIAL marks tests that touch
# process-wide state of the Wine prefix (registry, Windows folder), which must not run side by side.
function(pond_add_test name)
  cmake_parse_arguments(T "WINE_SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  set(props "")
  if(WIN32 AND T_WINE_SERIAL)
    set(props PROPERTIES RESOURCE_LOCK wine_prefix_state)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 ${props})
endfunction()

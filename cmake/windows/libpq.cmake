# PostgreSQL's client library as cross-built for Windows (packaging/windows/cross_build.sh),
# libpq.dll with OpenSSL's DLLs for its TLS, found below KELMIRO_WINDOWS_PREFIX as the
# imported target PostgreSQL::PostgreSQL. Only the report program and its tests link it,
# never the game.
find_package(PostgreSQL 15 REQUIRED)

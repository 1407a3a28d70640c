# 32-bit x86 with Debian's cross compiler (g++-i686-linux-gnu). The target's libraries come from
# Debian's multiarch packages (libsodium-dev:i386), found through pkgconf's wrapper (pkgconf:i386).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE i686-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the target")

# 64-bit ARM with Debian's cross compiler (g++-aarch64-linux-gnu). The target's libraries come from
# Debian's multiarch packages (libsodium-dev:arm64), found through pkgconf's wrapper (pkgconf:arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the target")

# Sourced by the build scripts: sets `launcher` to the CMake option that compiles through ccache
# when it is installed. Paths are hashed relative to the checkout, so another clone or work
# tree reuses the cache.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of ours says its licence in one SPDX line near its top.
#   check_spdx.sh SOURCE_ROOT
set -euo pipefail
cd "$1"
missing=$(git ls-files -- '*.cpp' '*.h' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' '*.sh' '*.py' '*.lua' \
              '.ci/run' 'debian/rules' 'tools/cli/torka.bash-completion' 2>/dev/null |
          while IFS= read -r f; do
              [ -f "$f" ] || continue
              head -n 5 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$f"
          done)
if [ -n "$missing" ]; then
    echo "Files without an SPDX-License-Identifier line in their first five lines:"
    echo "$missing"
    exit 1
fi
echo "ok: every source file names its licence"

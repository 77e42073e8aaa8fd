#!/usr/bin/env bash
# Fails when a library that must stay free of windows (the core platform, the
# module link, the window-less commands) reaches Qt Widgets or Gui: by name on
# its link line, or by a symbol that only those libraries define.
set -euo pipefail
library=$1
linked=$2
shift 2
name=$(basename "$library")
case ",$linked," in
*,Qt6::Widgets,* | *,Qt6::Gui,*)
    echo "$name links $linked"
    exit 1
    ;;
esac
# Strong definitions only: the libraries' weak copies of inline code are no use of them.
found=$(comm -12 <(nm -u --format=just-symbols "$library" | sort -u) \
    <(nm -D --defined-only "$@" | awk '$2 ~ /^[TDBR]$/ {sub(/@.*/, "", $3); print $3}' | sort -u))
if [ -n "$found" ]; then
    echo "$name uses from Qt Gui or Widgets:"
    c++filt <<<"$found"
    exit 1
fi
echo "$name needs neither Qt Gui nor Qt Widgets"

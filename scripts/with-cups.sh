#!/usr/bin/env bash
# Runs a command with a CUPS server whose default printer is a PDF printer
# (cups-pdf), then stops the server. Needs root (cupsd, lpadmin):
#   scripts/with-cups.sh COMMAND [ARGUMENTS...]
# The command sees SKAVIX_CUPS_PRINTER (the queue's name) and
# SKAVIX_CUPS_PDF_DIR (the folder cups-pdf writes the job's user's PDFs to).
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
if lpstat -r 2>/dev/null | grep -q 'is running'; then
  echo "$0: a CUPS server is already running; not starting another" >&2
  exit 1
fi

mkdir -p /run/cups
/usr/sbin/cupsd -f >/dev/null 2>&1 &
CUPSD_PID=$!
trap 'kill "$CUPSD_PID" 2>/dev/null; wait "$CUPSD_PID" 2>/dev/null || true' EXIT
for _ in $(seq 1 500); do
  if lpstat -r 2>/dev/null | grep -q 'is running'; then break; fi
  if ! kill -0 "$CUPSD_PID" 2>/dev/null; then
    echo "$0: cupsd did not start" >&2
    exit 1
  fi
  sleep 0.02
done
# Only the pdftocairo renderer gives a PDF whose text pdftotext reads back.
lpadmin -p PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd \
  -o pdftops-renderer-default=pdftocairo
lpadmin -d PDF

export SKAVIX_CUPS_PRINTER=PDF
export SKAVIX_CUPS_PDF_DIR="${HOME:-/root}/PDF"
status=0
"$@" || status=$?
exit "$status"

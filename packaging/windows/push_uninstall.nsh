; The uninstaller's part of the push to the centre: the daily task (when there is none,
; schtasks says so and nothing else happens) and its definition beside the program.
  nsExec::Exec '"$SYSDIR\schtasks.exe" /Delete /F /TN "${KELMIRO_PUSH_TASK}"'
  Pop $R3
  Delete "$INSTDIR\${KELMIRO_PUSH_TASK_FILE}"
  Delete "$DESKTOP\기관으로 보내기.lnk"

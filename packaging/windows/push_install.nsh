; The installer's part of the push to the centre (packaging/CMakeLists.txt includes it in
; the core section): the daily task's definition written beside the program, and the task
; itself made for the account that installs only when asked. It is off by default: the
; question's default answer is no, and a silent install makes it only with /PUSHDAILY.
; Task Scheduler takes the definition as UTF-16 with its byte-order mark.
  FileOpen $R2 "$INSTDIR\${KELMIRO_PUSH_TASK_FILE}" w
  FileWriteWord $R2 0xFEFF
  FileWriteUTF16LE $R2 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $R2 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $R2 '  <RegistrationInfo><Description>켈미로: 이 컴퓨터의 새 기록을 하루에 한 번 기관으로 보냅니다.</Description></RegistrationInfo>$\r$\n'
  ; Daily, at a random time within two hours of noon so that a centre's devices do not all
  ; reach the server at once; a day the computer was off is caught up when it is on.
  FileWriteUTF16LE $R2 '  <Triggers><CalendarTrigger><StartBoundary>2026-01-01T12:00:00</StartBoundary><RandomDelay>PT2H</RandomDelay><ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger></Triggers>$\r$\n'
  FileWriteUTF16LE $R2 '  <Principals><Principal id="Author"><LogonType>InteractiveToken</LogonType><RunLevel>LeastPrivilege</RunLevel></Principal></Principals>$\r$\n'
  FileWriteUTF16LE $R2 '  <Settings><StartWhenAvailable>true</StartWhenAvailable><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries><StopIfGoingOnBatteries>false</StopIfGoingOnBatteries><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy><ExecutionTimeLimit>PT1H</ExecutionTimeLimit></Settings>$\r$\n'
  FileWriteUTF16LE $R2 '  <Actions Context="Author"><Exec><Command>$INSTDIR\kelmiro-report.exe</Command><Arguments>--push</Arguments></Exec></Actions>$\r$\n'
  FileWriteUTF16LE $R2 '</Task>$\r$\n'
  FileClose $R2

  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PUSHDAILY" $R1
  IfErrors 0 kelmiro_push_daily
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "하루에 한 번 이 컴퓨터의 새 기록을 기관으로 자동으로 보낼까요?$\r$\n$\r$\n먼저 기관의 연결 문자열을 kelmiro-report --centre 로 저장해 두어야 합니다. 나중에 작업 스케줄러에서 켜거나 끌 수 있습니다." /SD IDNO IDYES kelmiro_push_daily
  Goto kelmiro_push_done
kelmiro_push_daily:
  ; nsExec: no console window flashes up for schtasks.
  nsExec::Exec '"$SYSDIR\schtasks.exe" /Create /F /TN "${KELMIRO_PUSH_TASK}" /XML "$INSTDIR\${KELMIRO_PUSH_TASK_FILE}"'
  Pop $R3
  StrCmp $R3 0 kelmiro_push_done
  MessageBox MB_OK|MB_ICONEXCLAMATION "매일 기관으로 보내는 작업을 만들지 못했습니다 (schtasks: $R3)." /SD IDOK
kelmiro_push_done:

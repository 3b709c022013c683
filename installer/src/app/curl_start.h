// libcurl's start (curl_global_init with CURL_GLOBAL_ALL), which no window needs and which
// takes 15 to 30 ms under Wine (its TLS provider loads the system's security packages,
// holding the loader's lock). StartCurlInBackground begins it on a worker; FinishCurlStart
// waits for it, or runs it on the calling thread when nothing began it, and on a failure
// clears m_CurlReady of the settings and reports "libcurl初始化失败" to analytics. Both on
// the main thread, as often as wanted: the installation job finishes it before its first
// transfer (InstallSession::Begin), shutdown before curl_global_cleanup. libcurl (7.84 and
// later) starts under a lock of its own, so a transfer that analytics makes meanwhile
// waits for it.
#pragma once

void StartCurlInBackground();
void FinishCurlStart();

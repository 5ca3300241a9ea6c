// The web remote: pairs this browser with the computer, then shows its status and sends power
// actions. Speaks only to the server that served the page, with the device token as a bearer
// header (no cookies), so no other site can act through it.
(() => {
  "use strict";

  const languages = ["en", "es", "ca", "fr", "de", "it", "pt", "ru", "tr", "hi", "zh"];
  const tokenKey = "halvane.token";
  const computerKey = "halvane.computer";
  const pollMilliseconds = 2000;
  const requestMilliseconds = 5000;
  const confirmed = new Set(["restart", "shutdown"]);

  const byId = (id) => document.getElementById(id);
  let texts = {};
  let language = "en";
  let token = null;
  let pollTimer = 0;
  let pollRound = 0;
  let sending = false;
  let lastResult = null;
  let statusShown = false;

  // Local storage can be missing or refused (private modes); the page then pairs per visit.
  const memory = new Map();
  const store = {
    get(key) {
      try {
        return window.localStorage.getItem(key);
      } catch {
        return memory.get(key) ?? null;
      }
    },
    set(key, value) {
      try {
        window.localStorage.setItem(key, value);
      } catch {
        memory.set(key, value);
      }
    },
    remove(key) {
      memory.delete(key);
      try {
        window.localStorage.removeItem(key);
      } catch {}
    },
  };

  // ---- Texts

  function pickLanguage() {
    const wanted = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language];
    for (const tag of wanted) {
      const primary = String(tag || "").toLowerCase().split(/[-_]/)[0];
      if (languages.includes(primary)) return primary;
    }
    return "en";
  }

  async function fetchTexts(code) {
    // A page loaded twice in a second may meet the server's rate limit: wait and ask again.
    for (let attempt = 0; attempt < 3; ++attempt) {
      try {
        const response = await fetch("/i18n/" + code + ".json", { cache: "no-cache" });
        if (response.ok) return await response.json();
        if (response.status !== 429) return null;
      } catch {
        return null;
      }
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
    return null;
  }

  // The browser's first language we speak, its texts from the computer; English when neither.
  async function loadTexts() {
    const wanted = pickLanguage();
    let loaded = await fetchTexts(wanted);
    language = wanted;
    if (!loaded && wanted !== "en") {
      loaded = await fetchTexts("en");
      language = "en";
    }
    texts = loaded && typeof loaded === "object" ? loaded : {};
    document.documentElement.lang = language;
  }

  function t(key, values) {
    const text = typeof texts[key] === "string" ? texts[key] : key;
    return text.replace(/\{(\w+)\}/g, (whole, name) => (values && name in values ? values[name] : whole));
  }

  function applyTexts() {
    for (const element of document.querySelectorAll("[data-t]")) element.textContent = t(element.dataset.t);
    document.title = "Halvane";
  }

  function setText(element, text) {
    // Unchanged texts stay untouched, so a screen reader does not repeat them every refresh.
    if (element.textContent !== text) element.textContent = text;
  }

  // ---- Requests

  async function request(method, path, body) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), requestMilliseconds);
    const headers = {};
    if (token && path !== "/api/pair") headers.Authorization = "Bearer " + token;
    if (body !== undefined) headers["Content-Type"] = "application/json";
    try {
      const response = await fetch(path, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        cache: "no-store",
        credentials: "omit",
        signal: controller.signal,
      });
      let data = null;
      try {
        data = await response.json();
      } catch {}
      return { status: response.status, data: data && typeof data === "object" ? data : {} };
    } catch {
      return { status: 0, data: {} };
    } finally {
      clearTimeout(timer);
    }
  }

  // ---- Views

  function show(view) {
    byId("pair").hidden = view !== "pair";
    byId("remote").hidden = view !== "remote";
  }

  // ---- Pairing

  // A name the person can keep: "Chrome on Pixel 8", "Safari on iPhone".
  function guessName() {
    const agent = navigator.userAgent || "";
    const model = /Android [^;)]*; ([^;)]+?)(?: Build\/[^;)]*)?\)/.exec(agent);
    let device = "";
    if (model && model[1].length > 1 && !/^(wv|K)$/.test(model[1])) device = model[1];
    else if (/iPhone/.test(agent)) device = "iPhone";
    else if (/iPad/.test(agent) || (/Macintosh/.test(agent) && navigator.maxTouchPoints > 1)) device = "iPad";
    else if (/Android/.test(agent)) device = "Android";
    else if (/CrOS/.test(agent)) device = "ChromeOS";
    else if (/Macintosh|Mac OS X/.test(agent)) device = "Mac";
    else if (/Windows/.test(agent)) device = "Windows";
    else if (/Linux/.test(agent)) device = "Linux";
    let browser = "";
    if (/EdgA?\/|EdgiOS/.test(agent)) browser = "Edge";
    else if (/SamsungBrowser/.test(agent)) browser = "Samsung Internet";
    else if (/Firefox|FxiOS/.test(agent)) browser = "Firefox";
    else if (/OPR\/|OPiOS/.test(agent)) browser = "Opera";
    else if (/Chrome|CriOS|Chromium/.test(agent)) browser = "Chrome";
    else if (/Safari/.test(agent)) browser = "Safari";
    if (browser && device) return t("nameGuess", { browser, device });
    return device || browser || t("phone");
  }

  function showPairing(notice) {
    stopPolling();
    show("pair");
    const noticeElement = byId("pair-notice");
    noticeElement.hidden = !notice;
    noticeElement.textContent = notice || "";
    setPairError("");
    const name = byId("pair-name");
    if (!name.value) name.value = guessName();
    setPairBusy(false);
  }

  function setPairBusy(busy) {
    const button = byId("pair-button");
    button.disabled = busy;
    button.setAttribute("aria-busy", String(busy));
    button.textContent = t(busy ? "pairing" : "pairButton");
  }

  function setPairError(message, field) {
    const error = byId("pair-error");
    error.hidden = !message;
    error.textContent = message;
    for (const id of ["pair-code", "pair-name"]) {
      const input = byId(id);
      if (field === input) input.setAttribute("aria-invalid", "true");
      else input.removeAttribute("aria-invalid");
    }
    if (field) field.focus();
  }

  function pairFailure(status, fromLink) {
    if (status === 403 || status === 400) return t(fromLink ? "linkRefused" : "pairRefused");
    if (status === 429) return t("tooMany");
    if (status === 0) return t("pairUnreachable");
    return t("pairFailed", { status: String(status) });
  }

  async function pair(code, name, fromLink) {
    setPairBusy(true);
    const { status, data } = await request("POST", "/api/pair", { code, name });
    if (status === 200 && typeof data.token === "string" && data.token) {
      token = data.token;
      store.set(tokenKey, token);
      byId("pair-code").value = "";
      showRemote();
      return;
    }
    setPairBusy(false);
    const message = pairFailure(status, fromLink);
    if (fromLink) {
      byId("pair-notice").hidden = false;
      byId("pair-notice").textContent = message;
    } else {
      setPairError(message, status === 403 || status === 400 ? byId("pair-code") : null);
    }
  }

  function submitPairing(event) {
    event.preventDefault();
    const codeInput = byId("pair-code");
    const nameInput = byId("pair-name");
    const code = codeInput.value.replace(/[\s-]/g, "");
    const name = nameInput.value.trim();
    if (!/^\d{6}$/.test(code)) return setPairError(t("codeInvalid"), codeInput);
    if (!name) return setPairError(t("nameMissing"), nameInput);
    setPairError("");
    pair(code, name, false);
  }

  // The QR code's address carries "#pair=<code>": taken once, and removed from the address (and
  // so from the history) before it is sent.
  function takeLinkCode() {
    const match = /^#pair=([^&]+)/.exec(window.location.hash);
    if (!match) return null;
    history.replaceState(null, "", window.location.pathname + window.location.search);
    try {
      return decodeURIComponent(match[1]);
    } catch {
      return null;
    }
  }

  // The computer removed this browser: forget the token and say why.
  function unpaired() {
    const dialog = byId("confirm");
    if (dialog.open) dialog.close("cancel");
    token = null;
    store.remove(tokenKey);
    lastResult = null;
    byId("result").hidden = true;
    showPairing(t("removed"));
  }

  // ---- The remote

  function showRemote(pending) {
    show("remote");
    byId("computer").textContent = store.get(computerKey) || "";
    showState("connecting");
    refresh(pending);
  }

  function serverText(server) {
    const known = { running: "serverRunning", stopped: "serverStopped", starting: "serverStarting", stopping: "serverStopping" };
    return known[server] ? t(known[server]) : t("serverOther", { state: String(server || "?") });
  }

  function showState(state, status) {
    const card = byId("status");
    card.dataset.state = state;
    if (status && !statusShown) {
      statusShown = true;
      // For the benchmark: when the first answer of the computer was on screen.
      if (window.performance && performance.mark) performance.mark("halvane-status-shown");
    }
    const detail = byId("state-detail");
    detail.hidden = state !== "unreachable";
    if (state === "connecting") setText(byId("state"), t("connecting"));
    else if (state === "unreachable") setText(byId("state"), t("notReachable"));
    else setText(byId("state"), serverText(status.server));
    if (status) {
      const computer = String(status.computer || "");
      setText(byId("computer"), computer);
      if (computer) store.set(computerKey, computer);
      setText(byId("version"), status.version ? t("version", { version: String(status.version) }) : "");
      const actions = Array.isArray(status.actions) ? status.actions : null;
      for (const button of document.querySelectorAll(".action"))
        button.hidden = actions !== null && !actions.includes(button.dataset.action);
    }
    const reachable = state !== "unreachable" && state !== "connecting";
    for (const button of document.querySelectorAll(".action")) button.disabled = !reachable || sending;
  }

  function stopPolling() {
    clearTimeout(pollTimer);
    pollTimer = 0;
    ++pollRound;
  }

  // One status request at a time; a newer round (page shown again, pairing) drops an older one.
  // `pending` is a status request already under way (the first one starts with the texts).
  async function refresh(pending) {
    stopPolling();
    if (!token || document.hidden) return;
    const round = pollRound;
    const { status, data } = await (pending || request("GET", "/api/status"));
    if (round !== pollRound || !token) return;
    if (status === 401) return unpaired();
    if (status === 200) showState(data.server === "running" ? "running" : "other", data);
    else if (status !== 429) showState("unreachable");
    pollTimer = setTimeout(refresh, pollMilliseconds);
  }

  // `status` null while the answer is awaited.
  function answerText(status, data) {
    if (status === null) return t("waiting");
    if (status === 202 || status === 200) return t("accepted");
    if (status === 0) return t("noAnswer");
    if (status === 429) return t("tooMany");
    if (data.error === "server_not_running") return t("serverNotRunning");
    return t("refused", { reason: String(data.error || status) });
  }

  function showResult(result) {
    lastResult = result;
    const { action, sentAt, status, data } = result;
    const box = byId("result");
    box.hidden = false;
    box.dataset.outcome = status === null ? "waiting" : status === 202 || status === 200 ? "accepted" : "refused";
    byId("result-sent").textContent = t("sent", { action: t(action), time: sentAt });
    byId("result-answer").textContent = answerText(status, data);
  }

  async function send(action) {
    if (sending || !token) return;
    sending = true;
    const button = document.querySelector('.action[data-action="' + action + '"]');
    button.setAttribute("aria-busy", "true");
    for (const other of document.querySelectorAll(".action")) other.disabled = true;
    const sentAt = new Date().toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" });
    showResult({ action, sentAt, status: null, data: {} });
    const { status, data } = await request("POST", "/api/power/" + action);
    sending = false;
    button.removeAttribute("aria-busy");
    if (status === 401) return unpaired();
    showResult({ action, sentAt, status, data });
    const state = byId("status").dataset.state;
    for (const other of document.querySelectorAll(".action"))
      other.disabled = state === "unreachable" || state === "connecting";
  }

  function confirmThen(action) {
    const dialog = byId("confirm");
    const computer = byId("computer").textContent || t("thisComputer");
    const title = t(action + "Confirm", { computer });
    if (typeof dialog.showModal !== "function") {
      if (window.confirm(title)) send(action);
      return;
    }
    byId("confirm-title").textContent = title;
    byId("confirm-text").textContent = t(action + "Warning");
    byId("confirm-ok").textContent = t(action);
    dialog.dataset.action = action;
    dialog.returnValue = "";
    dialog.showModal();
    byId("confirm-cancel").focus();
  }

  function wire() {
    byId("pair-form").addEventListener("submit", submitPairing);
    for (const button of document.querySelectorAll(".action")) {
      button.addEventListener("click", () => {
        const action = button.dataset.action;
        if (confirmed.has(action)) confirmThen(action);
        else send(action);
      });
    }
    const dialog = byId("confirm");
    byId("confirm-ok").addEventListener("click", () => dialog.close("ok"));
    byId("confirm-cancel").addEventListener("click", () => dialog.close("cancel"));
    // A tap on the dimmed backdrop (the dialog itself, outside its body) cancels.
    dialog.addEventListener("click", (event) => {
      if (event.target === dialog) dialog.close("cancel");
    });
    dialog.addEventListener("close", () => {
      if (dialog.returnValue === "ok") send(dialog.dataset.action);
    });
    document.addEventListener("visibilitychange", () => {
      if (document.hidden) stopPolling();
      else if (token && !byId("remote").hidden) refresh();
    });
    // A QR code opened in a tab that already shows the page changes only the address's fragment.
    window.addEventListener("hashchange", () => {
      const code = takeLinkCode();
      if (code) {
        showPairing("");
        pair(code, byId("pair-name").value.trim() || guessName(), true);
      }
    });
    window.addEventListener("pageshow", (event) => {
      if (event.persisted && token && !byId("remote").hidden) refresh();
    });
    window.addEventListener("languagechange", async () => {
      await loadTexts();
      applyTexts();
      if (!byId("pair").hidden) setPairBusy(byId("pair-button").disabled);
      if (lastResult) showResult(lastResult);
      if (token && !byId("remote").hidden) refresh();
    });
  }

  async function start() {
    wire();
    const linkCode = takeLinkCode();
    token = store.get(tokenKey);
    const firstStatus = token && !linkCode ? request("GET", "/api/status") : null;
    await loadTexts();
    applyTexts();
    if (linkCode) {
      showPairing("");
      pair(linkCode, guessName(), true);
    } else if (token) {
      showRemote(firstStatus);
    } else {
      showPairing("");
    }
  }

  start();
})();

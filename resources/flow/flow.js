// The focus page that ships with Ombrix. It owns the session: it starts,
// pauses, resumes and ends it and tells Ombrix the whole session state after
// every change ("state"); Ombrix answers through window.__ombrixFlow.receive.
(function () {
    "use strict";
    var BREAK_SECONDS = 5 * 60;
    var nextId = 1;
    var waitingAnswers = {};
    var session = { phase: "idle", alertStyle: "friendly", alwaysOn: false };
    var chosenMinutes = 25;
    var chosenStyle = "friendly";
    var ticker = null;

    function $(id) { return document.getElementById(id); }
    function nowSeconds() { return Math.floor(Date.now() / 1000); }

    function send(command, payload, then) {
        if (!window.ombrixFlow)
            return;
        var message = { command: command, payload: payload || {} };
        if (then) {
            message.id = "m" + nextId++;
            waitingAnswers[message.id] = then;
        }
        window.ombrixFlow.postMessage(message);
    }

    window.__ombrixFlow = {
        receive: function (message) {
            if (!message || typeof message !== "object")
                return;
            if (typeof message.id === "string") {
                var then = waitingAnswers[message.id];
                delete waitingAnswers[message.id];
                if (then)
                    then(message);
                return;
            }
            onEvent(String(message.event || ""), message.payload || {});
        }
    };

    function pushState() {
        send("state", session, function (answer) {
            if (!answer.ok)
                $("status").textContent = "Ombrix did not take the session: " + String(answer.error);
        });
    }

    function setSession(next) {
        session = next;
        pushState();
        render();
    }

    function pad(number) { return (number < 10 ? "0" : "") + number; }
    function clockText(seconds) {
        seconds = Math.max(0, seconds);
        var hours = Math.floor(seconds / 3600);
        var minutes = Math.floor((seconds % 3600) / 60);
        var rest = seconds % 60;
        return (hours > 0 ? hours + ":" + pad(minutes) : String(minutes)) + ":" + pad(rest);
    }

    function tick() {
        var now = nowSeconds();
        if (session.phase === "active" && !session.alwaysOn && session.sessionEndsAt && now >= session.sessionEndsAt) {
            setSession(copyWith({ phase: "ended" }));
            return;
        }
        if (session.phase === "break" && session.breakEndsAt && now >= session.breakEndsAt) {
            var resumed = copyWith({ phase: "active" });
            delete resumed.breakEndsAt;
            setSession(resumed);
            return;
        }
        renderClock();
    }

    function copyWith(changes) {
        var copy = {};
        var key;
        for (key in session)
            copy[key] = session[key];
        for (key in changes)
            copy[key] = changes[key];
        return copy;
    }

    function renderClock() {
        var now = nowSeconds();
        var text;
        if (session.phase === "break")
            text = "Break · " + clockText((session.breakEndsAt || now) - now);
        else if (session.alwaysOn)
            text = "Focusing · " + clockText(now - (session.sessionStartedAt || now));
        else
            text = clockText((session.sessionEndsAt || now) - now) + " left";
        $("clock").textContent = text;
    }

    function render() {
        var phase = session.phase;
        $("setup").hidden = phase !== "idle";
        $("session").hidden = phase !== "active" && phase !== "break";
        $("ended").hidden = phase !== "ended";
        $("pause").hidden = phase !== "active";
        $("resume").hidden = phase !== "break";
        var status = {
            idle: "Pick a goal, a length and a style, then start.",
            active: "Focusing (" + session.alertStyle + ")",
            "break": "On a break",
            ended: "Session ended"
        };
        $("status").textContent = status[phase] || "";
        $("goalText").textContent = (session.goals && session.goals.length) ? session.goals[0] : "";
        if (phase === "active" || phase === "break") {
            renderClock();
            if (!ticker)
                ticker = window.setInterval(tick, 1000);
        } else if (ticker) {
            window.clearInterval(ticker);
            ticker = null;
        }
    }

    function showNotice(text) {
        $("noticeText").textContent = text;
        $("notice").hidden = false;
    }

    function onEvent(name, payload) {
        if (name === "distractionSimulated")
            showNotice("Ombrix noticed you drifting off. Ready to get back to it?");
        else if (name === "distractionEnded")
            $("notice").hidden = true;
        else if (name === "overlayAction") {
            if (payload.action === "backToWork")
                $("notice").hidden = true;
            else if (payload.action === "snooze")
                showNotice("Snoozed for " + Number(payload.minutes || 0) + " minutes.");
        } else if (name === "tasksCompleted" && session.goalTasks) {
            var done = Array.isArray(payload.ids) ? payload.ids.map(String) : [];
            var left = session.goalTasks.filter(function (task) { return done.indexOf(task.id) < 0; });
            if (left.length !== session.goalTasks.length)
                setSession(copyWith({ goalTasks: left }));
        }
    }

    function choose(groupId, attribute, value) {
        var buttons = $(groupId).querySelectorAll("button");
        for (var i = 0; i < buttons.length; ++i)
            buttons[i].classList.toggle("chosen", buttons[i].getAttribute(attribute) === value);
    }

    $("lengths").addEventListener("click", function (event) {
        var value = event.target.getAttribute("data-minutes");
        if (value === null)
            return;
        chosenMinutes = Number(value);
        choose("lengths", "data-minutes", value);
    });
    $("styles").addEventListener("click", function (event) {
        var value = event.target.getAttribute("data-style");
        if (value === null)
            return;
        chosenStyle = value;
        choose("styles", "data-style", value);
    });
    $("start").addEventListener("click", function () {
        var goal = $("goal").value.trim() || "Focus";
        var now = nowSeconds();
        var next = { phase: "active", alertStyle: chosenStyle, alwaysOn: chosenMinutes === 0, sessionStartedAt: now,
                     goals: [goal], goalTasks: [{ id: "task-1", title: goal }] };
        if (chosenMinutes > 0)
            next.sessionEndsAt = now + chosenMinutes * 60;
        setSession(next);
    });
    $("pause").addEventListener("click", function () {
        var now = nowSeconds();
        var changes = { phase: "break", breakEndsAt: now + BREAK_SECONDS };
        if (!session.alwaysOn && session.sessionEndsAt)
            changes.sessionEndsAt = session.sessionEndsAt + BREAK_SECONDS;
        setSession(copyWith(changes));
    });
    $("resume").addEventListener("click", function () {
        var resumed = copyWith({ phase: "active" });
        if (!resumed.alwaysOn && resumed.sessionEndsAt && resumed.breakEndsAt)
            resumed.sessionEndsAt -= Math.max(0, resumed.breakEndsAt - nowSeconds());
        delete resumed.breakEndsAt;
        setSession(resumed);
    });
    $("end").addEventListener("click", function () { setSession(copyWith({ phase: "ended" })); });
    $("again").addEventListener("click", function () {
        setSession({ phase: "idle", alertStyle: chosenStyle, alwaysOn: false });
    });
    $("noticeDone").addEventListener("click", function () { $("notice").hidden = true; });

    // Handshake: Ombrix's copy of the session is where the page starts.
    send("ready", {}, function (answer) {
        if (!answer.ok) {
            $("status").textContent = "Ombrix did not answer: " + String(answer.error);
            return;
        }
        var state = answer.payload && answer.payload.nativeState;
        if (state && typeof state.phase === "string")
            session = state;
        if (session.alertStyle)
            chosenStyle = session.alertStyle;
        choose("styles", "data-style", chosenStyle);
        render();
    });
})();

// Gives the focus page its "flow" handler: window.ombrixFlow.postMessage(body)
// sends one message to Ombrix over the web channel. Messages posted before the
// channel is up wait for it, in order. Answers and events come back through
// window.__ombrixFlow.receive, which the page defines.
(function () {
    "use strict";
    if (window.ombrixFlow)
        return;
    var endpoint = null;
    var waiting = [];
    var connecting = false;

    function connect() {
        if (endpoint || connecting || typeof QWebChannel === "undefined"
                || typeof qt === "undefined" || !qt.webChannelTransport)
            return false;
        connecting = true;
        new QWebChannel(qt.webChannelTransport, function (channel) {
            endpoint = channel.objects.flow || null;
            var queued = waiting;
            waiting = [];
            for (var i = 0; endpoint && i < queued.length; ++i)
                endpoint.postMessage(queued[i]);
        });
        return true;
    }

    Object.defineProperty(window, "ombrixFlow", {
        value: Object.freeze({
            postMessage: function (body) {
                if (endpoint) {
                    endpoint.postMessage(body);
                    return;
                }
                waiting.push(body);
                connect();
            }
        }),
        writable: false,
        configurable: false
    });

    if (!connect())
        document.addEventListener("DOMContentLoaded", connect);
})();

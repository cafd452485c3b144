"""Nothing leaves the machine: the page's Content-Security-Policy refuses every connection,
and opening, viewing, turning, saving and printing files makes no request at all (DevTools
network events of the browser, page and worker)."""

from __future__ import annotations

from selenium.webdriver.common.keys import Keys

from browser import network_requests


def test_viewing_saving_and_printing_make_no_request(viewer, server_url, samples, artefacts):
    network_requests(viewer.browser)  # what earlier tests asked for
    viewer.load(server_url + "index.html")
    # The page itself is the one request, which shows that requests are seen.
    assert network_requests(viewer.browser) == [server_url + "index.html"]

    viewer.open(*samples)
    for index, sample in enumerate(samples):
        if index > 0:
            viewer.press(Keys.PAGE_DOWN)
        assert viewer.wait_shown(sample.name) == "ready"
    viewer.set_zoom(25)
    viewer.press("r")
    viewer.wait_ready()
    viewer.press("1")
    viewer.wait_ready()
    saved = artefacts / "downloads" / (samples[-1].stem + ".png")
    saved.unlink(missing_ok=True)
    viewer.click("save")
    viewer.wait(saved.is_file, f"{saved.name} to be saved", seconds=15)
    viewer.browser.execute_script("window.print = () => { document.body.dataset.printed = 'yes'; };")
    viewer.click("print")
    viewer.click("print-go")
    viewer.wait(lambda: viewer.browser.execute_script("return document.body.dataset.printed === 'yes'"),
                "the sheets to be made")

    # A script that tries anyway is refused, on the page and in a worker.
    refused = viewer.browser.execute_async_script(
        """
        const done = arguments[arguments.length - 1];
        const target = arguments[0] + 'leak?data=1';
        const attempts = [
          fetch(target).then(() => 'fetched', () => 'refused'),
          new Promise((resolve) => {
            const image = new Image();
            image.onload = () => resolve('loaded');
            image.onerror = () => resolve('refused');
            image.src = 'http://192.0.2.1/pixel.png';
          }),
        ];
        Promise.all(attempts).then(done);
        """, server_url)
    assert refused == ["refused", "refused"]
    assert network_requests(viewer.browser) == []

// Desktop notifications through the engine's web notification interface.
// Missing interface or a permission other than "granted": nothing is shown.

function notificationApi(): typeof Notification | undefined {
  return typeof Notification === 'undefined' ? undefined : Notification
}

// Asks only while the user has not decided; does not wait for the answer.
export function requestNotificationPermission(): void {
  const api = notificationApi()
  if (!api || api.permission !== 'default') return
  try {
    const answer = api.requestPermission()
    if (answer && typeof answer.catch === 'function') answer.catch((error) => console.error(error))
  } catch (error) {
    console.error(error)
  }
}

export function showNotification(title: string, body: string): void {
  const api = notificationApi()
  if (!api || api.permission !== 'granted') return
  try {
    new api(title, { body })
  } catch (error) {
    console.error(error)
  }
}

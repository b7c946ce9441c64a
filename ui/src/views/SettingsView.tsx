import { useEffect, type FormEvent } from 'react'
import { Save } from 'lucide-react'
import { useSettingsStore } from '../stores'
import { OAuthCard } from './settings/OAuthCard'
import { PreferenceCards } from './settings/PreferenceCards'
import { settingsFromForm } from './settings/settingsForm'
import { StorageCard } from './settings/StorageCard'
import { useSettingsForm, useSuccessFlag } from './settings/useSettingsForm'

export default function SettingsView() {
  const loading = useSettingsStore((s) => s.loading)
  const { form, update, chooseFolder } = useSettingsForm()
  const success = useSuccessFlag()

  useEffect(() => {
    void useSettingsStore.getState().fetchSettings()
  }, [])

  // The engine's own validation (Parallel Jobs Limit 1 to 10) has already
  // refused an invalid form before this runs.
  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault()
    if (await useSettingsStore.getState().saveSettings(settingsFromForm(form))) success.show()
  }

  return (
    <form onSubmit={onSubmit} className="mx-auto flex max-w-4xl flex-col gap-6">
      <OAuthCard form={form} onChange={update} />
      <StorageCard form={form} onChange={update} onChooseFolder={() => void chooseFolder()} />
      <PreferenceCards form={form} onChange={update} />
      <div className="flex items-center justify-end gap-4">
        {success.shown && (
          <span role="status" className="animate-pulse text-xs font-medium text-emerald-500">
            Settings updated successfully!
          </span>
        )}
        <button
          type="submit"
          disabled={loading}
          className="flex items-center gap-2 rounded-lg bg-blue-600 px-5 py-2.5 text-xs font-bold text-white shadow-sm transition hover:bg-blue-700 active:scale-95 disabled:opacity-50"
        >
          <Save size={14} />
          {loading ? 'Updating...' : 'Save Config'}
        </button>
      </div>
    </form>
  )
}
